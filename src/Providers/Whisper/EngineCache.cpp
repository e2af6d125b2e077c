/*
 * Holds the Whisper backend and the engine it loaded behind one mutex. `get` loads lazily and
 * caches only a successful load; `setBackend` swaps the backend and drops the cached engine. A
 * null backend is replaced by `WhisperEngineBackend::missing()`.
 */
#include "Providers/Whisper/EngineCache.h"

#include "Providers/Whisper/WhisperModelManager.h"

namespace murvane {

EngineCache::EngineCache(std::shared_ptr<WhisperEngineBackend> backend)
    : m_backend(backend ? std::move(backend) : WhisperEngineBackend::missing())
{
}

void EngineCache::setBackend(std::shared_ptr<WhisperEngineBackend> backend)
{
    const std::lock_guard lock(m_mutex);
    m_backend = backend ? std::move(backend) : WhisperEngineBackend::missing();
    m_engine.reset();
}

bool EngineCache::isEngineAvailable() const
{
    const std::lock_guard lock(m_mutex);
    return m_backend->isAvailable();
}

Result<std::shared_ptr<WhisperEngine>, TranscriptionError> EngineCache::get()
{
    const std::lock_guard lock(m_mutex);
    // Once loaded, the engine is returned without reading the model folder again.
    if (m_engine)
        return m_engine;
    const WhisperEngineConfiguration configuration{WhisperModelManager::variant, WhisperModelManager::modelFolder()};
    Result<std::shared_ptr<WhisperEngine>, TranscriptionError> loaded = m_backend->load(configuration);
    // A failure leaves `m_engine` empty, so the next call loads again.
    if (loaded)
        m_engine = loaded.value();
    return loaded;
}

} // namespace murvane
