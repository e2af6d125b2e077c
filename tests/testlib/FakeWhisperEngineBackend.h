#pragma once
// An on-device engine for tests: records what it is asked to load and transcribe, answers with
// scripted result texts, and fails loads or transcriptions on request with its own error type.
// Thread-safe: the client calls it from a thread-pool thread.

#include "Providers/Whisper/WhisperEngineBackend.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace murvane::test {

class FakeWhisperEngineBackend final : public WhisperEngineBackend {
public:
    // The fake's own error, so a test can tell it was passed on unchanged.
    struct Error {
        QString what;
        bool operator==(const Error &) const = default;
    };

    FakeWhisperEngineBackend();

    void setAvailable(bool available);
    void failNextLoad(const QString &what);
    void failNextTranscription(const QString &what);
    void setResults(const QStringList &texts); // the answer to every transcription

    int loadCount() const;
    QList<WhisperEngineConfiguration> loadedConfigurations() const;
    QList<std::vector<float>> transcribedSamples() const;

    bool isAvailable() const override;
    Result<std::shared_ptr<WhisperEngine>, TranscriptionError> load(const WhisperEngineConfiguration &configuration) override;

private:
    struct State;
    class Engine;
    std::shared_ptr<State> m_state;
};

} // namespace murvane::test
