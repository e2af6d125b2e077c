#pragma once
// The speech-to-text providers, and whether a take may stream.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// Namespaces of their own give the enums meta-objects (QML, QMetaEnum); code says
// murvane::STTProvider and murvane::TranscriptionEngine.
namespace STTProviderEnum {
Q_NAMESPACE

enum class STTProvider { grok, deepgram, whisperLocal, officeServer, groqTurbo, groqLargeV3, qorCloud };
Q_ENUM_NS(STTProvider)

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

} // namespace STTProviderEnum

namespace TranscriptionEngineEnum {
Q_NAMESPACE

enum class TranscriptionEngine { realtime, batch };
Q_ENUM_NS(TranscriptionEngine)

constexpr auto rawValueTable(TranscriptionEngine)
{
    return std::array{RawCase{TranscriptionEngine::realtime, "realtime"}, RawCase{TranscriptionEngine::batch, "batch"}};
}

} // namespace TranscriptionEngineEnum

using STTProviderEnum::STTProvider;
using TranscriptionEngineEnum::TranscriptionEngine;

} // namespace murvane
