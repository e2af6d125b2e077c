/*
 * Fakes the on-device engine backend. The backend and every engine it loads share one State
 * through shared_ptr, so engines made by load() add to what the backend's getters return, and
 * later settings reach engines already loaded. load() records the configuration and then either
 * fails once or hands out a new engine. transcribe() records the samples and then either fails
 * once or returns the scripted texts. Each access takes the State's mutex.
 */
#include "testlib/FakeWhisperEngineBackend.h"

#include <mutex>
#include <optional>
#include <utility>

namespace murvane::test {

// Kept alive by each engine as well as the backend, so an engine can outlive the backend.
struct FakeWhisperEngineBackend::State {
    mutable std::mutex mutex;
    bool available = true;
    std::optional<QString> loadFailure;
    std::optional<QString> transcriptionFailure;
    QStringList results;
    QList<WhisperEngineConfiguration> configurations;
    QList<std::vector<float>> samples;
};

namespace {

// Wraps the fake's own Error type, so a test can compare the payload it receives with the text it
// asked for.
TranscriptionError fakeError(const QString &what)
{
    return TranscriptionError(FakeWhisperEngineBackend::Error{what}, what);
}

} // namespace

class FakeWhisperEngineBackend::Engine final : public WhisperEngine {
public:
    explicit Engine(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    Result<QStringList, TranscriptionError> transcribe(const std::vector<float> &samples) override
    {
        const std::lock_guard lock(m_state->mutex);
        // Samples are recorded even when this call then fails.
        m_state->samples.append(samples);
        // The exchange clears the scripted failure: after failNextTranscription("x"), the first
        // call fails with "x" and the second returns the results.
        if (const std::optional<QString> failure = std::exchange(m_state->transcriptionFailure, std::nullopt))
            return Failure{fakeError(*failure)};
        return m_state->results;
    }

private:
    std::shared_ptr<State> m_state;
};

FakeWhisperEngineBackend::FakeWhisperEngineBackend()
    : m_state(std::make_shared<State>())
{
}

void FakeWhisperEngineBackend::setAvailable(bool available)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->available = available;
}

void FakeWhisperEngineBackend::failNextLoad(const QString &what)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->loadFailure = what;
}

void FakeWhisperEngineBackend::failNextTranscription(const QString &what)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->transcriptionFailure = what;
}

void FakeWhisperEngineBackend::setResults(const QStringList &texts)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->results = texts;
}

int FakeWhisperEngineBackend::loadCount() const
{
    const std::lock_guard lock(m_state->mutex);
    // Failed loads count too, since load() records the configuration before checking for a
    // failure.
    return int(m_state->configurations.size());
}

QList<WhisperEngineConfiguration> FakeWhisperEngineBackend::loadedConfigurations() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->configurations;
}

QList<std::vector<float>> FakeWhisperEngineBackend::transcribedSamples() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->samples;
}

bool FakeWhisperEngineBackend::isAvailable() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->available;
}

Result<std::shared_ptr<WhisperEngine>, TranscriptionError> FakeWhisperEngineBackend::load(const WhisperEngineConfiguration &configuration)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->configurations.append(configuration);
    if (const std::optional<QString> failure = std::exchange(m_state->loadFailure, std::nullopt))
        return Failure{fakeError(*failure)};
    // Each engine gets the shared State; the result is converted to a pointer to the WhisperEngine
    // base.
    return std::shared_ptr<WhisperEngine>(std::make_shared<Engine>(m_state));
}

} // namespace murvane::test
