#pragma once
// Keeps the one on-device engine of the run: loaded by the first take that needs it, then reused
// until the process ends. Loading and handing out the engine are serialised; a failed load
// caches nothing, so the next take tries again.

#include "Support/Result.h"
#include "Transcription/TranscriptionError.h"
#include "Providers/Whisper/WhisperEngine.h"
#include "Providers/Whisper/WhisperEngineBackend.h"

#include <memory>
#include <mutex>

namespace murvane {

class EngineCache final {
public:
    explicit EngineCache(std::shared_ptr<WhisperEngineBackend> backend);
    EngineCache(const EngineCache &) = delete;
    EngineCache &operator=(const EngineCache &) = delete;

    // Replaces the backend and forgets an engine loaded by the previous one.
    void setBackend(std::shared_ptr<WhisperEngineBackend> backend);

    bool isEngineAvailable() const;

    // Blocking: the cached engine, or one loaded now with the model variant from
    // WhisperModelManager's model folder. Never call it on the main or network thread.
    Result<std::shared_ptr<WhisperEngine>, TranscriptionError> get();

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<WhisperEngineBackend> m_backend;
    std::shared_ptr<WhisperEngine> m_engine;
};

} // namespace murvane
