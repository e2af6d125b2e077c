#pragma once
// A live client that behaves like the real ones: start() waits for readiness up to its connect
// time-out; finish() waits for the server's end with a quiet period and a hard limit.

#include "Transcription/LiveStreamWaits.h"
#include "Transcription/RealtimeTranscribing.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <mutex>

namespace murvane::test {

class FakeRealtimeClient final : public RealtimeTranscribing {
public:
    // Why start() failed, as its TranscriptionError carries it.
    struct Error {
        QString what;
    };

    enum class Ending {
        done,    // the server ends right after the end of the audio
        stalled, // the server goes quiet
        growing, // the text keeps growing until the hard limit
    };

    LiveStreamWaits waits;
    LiveStreamWaits::Duration connectTimeout = std::chrono::hours(1);
    Ending ending = Ending::done;
    std::atomic<int> startCalls = 0;
    std::atomic<int> finishCalls = 0;
    std::atomic<int> closeCalls = 0;
    std::atomic<bool> drops = false; // what dropped() answers

    TextUpdate onTextUpdate() const override;
    void setOnTextUpdate(TextUpdate callback) override;
    Status<TranscriptionError> start() override;
    void sendAudio(const QByteArray &chunk) override;
    QString finish() override;
    void close() override { ++closeCalls; }
    bool dropped() const override { return drops; }

    // The server's running text, delivered the way a live client reports it.
    void deliver(const QString &text);
    QList<QByteArray> received() const;

private:
    mutable std::mutex m_mutex;
    TextUpdate m_onTextUpdate;
    QString m_text;
    QList<QByteArray> m_received;
};

} // namespace murvane::test
