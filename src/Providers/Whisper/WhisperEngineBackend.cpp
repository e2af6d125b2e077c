/*
 * Supplies the fallback backend for a process that installs no on-device engine. It reports itself
 * unavailable and turns every load into an engineMissing failure, whatever configuration is
 * passed.
 */
#include "Providers/Whisper/WhisperEngineBackend.h"

#include "Providers/Whisper/WhisperEngineError.h"

namespace murvane {

namespace {

class MissingWhisperEngineBackend final : public WhisperEngineBackend {
public:
    bool isAvailable() const override { return false; }

    Result<std::shared_ptr<WhisperEngine>, TranscriptionError> load(const WhisperEngineConfiguration &) override
    {
        const WhisperEngineError error{WhisperEngineError::Kind::engineMissing,
                                       QStringLiteral("no on-device speech engine in this build")};
        // The engine-specific error is wrapped with its own description, so callers receive an
        // ordinary TranscriptionError.
        return Failure{TranscriptionError(error, error.description)};
    }
};

} // namespace

std::shared_ptr<WhisperEngineBackend> WhisperEngineBackend::missing()
{
    // A function-local static, so every call returns the same instance, created once on first use.
    static const std::shared_ptr<WhisperEngineBackend> backend = std::make_shared<MissingWhisperEngineBackend>();
    return backend;
}

} // namespace murvane
