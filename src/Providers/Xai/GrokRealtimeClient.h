#pragma once
// Streams one take's PCM to xAI's streaming speech-to-text WebSocket, merges every transcript
// event through a TranscriptReconciler, reports the running text, and at the end says the audio
// is complete and returns the final transcript. The connection counts as open only once the
// server's "transcript.created" handshake event arrived. One client, one connection, one take.
//
// Threads: start() and finish() block their caller (the coordinator's stream queue, never the
// main thread or the network thread); sendAudio() and close() may come from any thread; the
// socket's handlers run on the network thread; text updates run on the main thread.

#include "Network/HttpClient.h"
#include "Network/WebSocketSession.h"
#include "Providers/Xai/GrokRealtimeConfig.h"
#include "Transcription/LiveStreamWaits.h"
#include "Transcription/RealtimeTranscribing.h"
#include "Transcription/TextUpdateRelay.h"
#include "Providers/Xai/TranscriptReconciler.h"

#include <QUrl>

#include <memory>
#include <mutex>

namespace murvane {

class GrokRealtimeClient final : public RealtimeTranscribing {
public:
    struct RealtimeError {
        enum class Kind { server, missingAPIKey, connectTimeout };

        Kind kind = Kind::server;
        QString message; // server only: the "error" event's message

        static RealtimeError server(QString message) { return {Kind::server, std::move(message)}; }
        static RealtimeError of(Kind kind) { return {kind, {}}; }

        // "server(…)", "missingAPIKey", "connectTimeout": for log lines.
        QString description() const;

        bool operator==(const RealtimeError &) const = default;
    };

    // xAI's streaming host; tests pass a loopback base instead.
    static QUrl defaultBaseURL();
    // base + /v1/stt with the configuration's query items.
    static QUrl makeURL(const GrokRealtimeConfig &config, const QUrl &base = defaultBaseURL());

    GrokRealtimeClient(QString apiKey, GrokRealtimeConfig config, HttpClient &http = HttpClient::shared(),
                       QUrl baseURL = defaultBaseURL());
    ~GrokRealtimeClient() override;
    GrokRealtimeClient(const GrokRealtimeClient &) = delete;
    GrokRealtimeClient &operator=(const GrokRealtimeClient &) = delete;

    TextUpdate onTextUpdate() const override;
    void setOnTextUpdate(TextUpdate callback) override;

    // Fails with a RealtimeError: missingAPIKey (also for a base URL that may not carry the key),
    // server for an "error" event before the handshake, connectTimeout for anything else
    // (a refused upgrade included).
    Status<TranscriptionError> start() override;
    void sendAudio(const QByteArray &chunk) override;
    // Sends audio.done and waits for "transcript.done" (config.finalTimeout quiet period,
    // config.maxFinalWait at most); returns the reconciled final text, or the running text when
    // that is empty.
    QString finish() override;
    void close() override;

private:
    void handle(const QByteArray &message);
    bool isClosed();
    // The done text once there is one, else the running text. The first takes the reconciler's
    // lock; the caller of the second holds it.
    QString currentText();
    QString currentTextLocked() const;
    void emitIfChanged(const QString &previous);

    const QString m_apiKey;
    const GrokRealtimeConfig m_config;
    HttpClient &m_http;
    const QUrl m_baseURL;

    TextUpdateRelay m_textUpdates;
    LiveStreamWaits m_waits;
    TranscriptReconciler m_reconciler;

    // Guards the session and the closed flag: close() takes the session out under it, so a
    // second close from another thread never reaches a session already torn down.
    std::mutex m_stateLock;
    bool m_isClosed = false;
    // Its handlers use `this`: it is torn down before anything else, and once it is gone no
    // handler runs.
    std::unique_ptr<WebSocketSession> m_session;
};

} // namespace murvane
