#pragma once
// The live stream of a provider that has none: start() always fails, so every take of that
// provider goes to its batch client.

#include "Transcription/RealtimeTranscribing.h"

#include <mutex>

namespace murvane {

class NullRealtimeClient final : public RealtimeTranscribing {
public:
    enum class NullError { streamingUnsupported };

    TextUpdate onTextUpdate() const override;
    void setOnTextUpdate(TextUpdate callback) override;

    Status<TranscriptionError> start() override;
    void sendAudio(const QByteArray &) override {}
    QString finish() override { return {}; }
    void close() override {}

private:
    mutable std::mutex m_mutex;
    TextUpdate m_onTextUpdate; // kept, never called
};

} // namespace murvane
