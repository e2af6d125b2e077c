#pragma once
// The on-device speech engine library: it may be missing from the build, and it loads a model
// variant from a model folder. The platform layer provides the real one; tests a fake.

#include "Support/Result.h"
#include "Transcription/TranscriptionError.h"
#include "Providers/Whisper/WhisperEngine.h"
#include "Providers/Whisper/WhisperEngineConfiguration.h"

#include <memory>

namespace murvane {

class WhisperEngineBackend {
public:
    virtual ~WhisperEngineBackend() = default;

    // False when this build has no engine at all.
    virtual bool isAvailable() const = 0;
    // Blocking, and slow for a large model.
    virtual Result<std::shared_ptr<WhisperEngine>, TranscriptionError> load(const WhisperEngineConfiguration &configuration) = 0;

    // A backend without an engine, for a process that installs none.
    static std::shared_ptr<WhisperEngineBackend> missing();
};

} // namespace murvane
