#pragma once
// The speech-to-text providers, and whether a take may stream.

#include "Support/RawEnum.h"

namespace murvane {

enum class STTProvider { grok, deepgram, whisperLocal, officeServer, groqTurbo, groqLargeV3, qorCloud };

constexpr auto rawValueTable(STTProvider)
{
    return std::array{
        RawCase{STTProvider::grok, "grok"},
        RawCase{STTProvider::deepgram, "deepgram"},
        RawCase{STTProvider::whisperLocal, "whisperLocal"},
        RawCase{STTProvider::officeServer, "officeServer"},
        RawCase{STTProvider::groqTurbo, "groqTurbo"},
        RawCase{STTProvider::groqLargeV3, "groqLargeV3"},
        RawCase{STTProvider::qorCloud, "qorCloud"},
    };
}

enum class TranscriptionEngine { realtime, batch };

constexpr auto rawValueTable(TranscriptionEngine)
{
    return std::array{RawCase{TranscriptionEngine::realtime, "realtime"}, RawCase{TranscriptionEngine::batch, "batch"}};
}

} // namespace murvane
