#pragma once
// A loaded on-device speech model.

#include "Support/Result.h"
#include "Transcription/TranscriptionError.h"

#include <QStringList>

#include <vector>

namespace murvane {

class WhisperEngine {
public:
    virtual ~WhisperEngine() = default;

    // Blocking. Mono samples at 16 kHz in -1…1, decoded with the engine's default options; gives
    // the text of each transcription result, in order. May be called from any thread.
    virtual Result<QStringList, TranscriptionError> transcribe(const std::vector<float> &samples) = 0;
};

} // namespace murvane
