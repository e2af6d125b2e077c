#pragma once
// Streams one take's PCM to Deepgram's live-transcription WebSocket while the user speaks,
// reports the growing transcript, and at the end asks the server to flush and returns the whole
// text. One client, one connection, one take: it never retries or reconnects.
//
// Threads: start() and finish() block their caller (the coordinator's stream queue, never the
// main thread or the network thread); sendAudio() and close() may come from any thread; the
// socket's handlers run on the network thread; text updates run on the main thread.

#include "Network/HttpClient.h"
#include "Network/WebSocketSession.h"
#include "Providers/Deepgram/DeepgramConfig.h"
#include "Transcription/LiveStreamWaits.h"
#include "Transcription/RealtimeTranscribing.h"
#include "Transcription/TextUpdateRelay.h"

#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>

namespace murvane {

class DeepgramRealtimeClient final : public RealtimeTranscribing {
public:
    struct RealtimeError {
        enum class Kind { server, missingAPIKey, connectTimeout };

        Kind kind = Kind::server;
        QString message; // server only: the close reason or the transport's description

        static RealtimeError server(QString message) { return {Kind::server, std::move(message)}; }
        static RealtimeError of(Kind kind) { return {kind, {}}; }

        // "server(…)", "missingAPIKey", "connectTimeout": for log lines.
        QString description() const;

        bool operator==(const RealtimeError &) const = default;
    };

    // Deepgram's streaming host; tests pass a loopback base instead.
    static QUrl defaultBaseURL();
    // base + /v1/listen with the configuration's query items.
    static QUrl makeURL(const DeepgramConfig &config, const QUrl &base = defaultBaseURL());

    DeepgramRealtimeClient(QString apiKey, DeepgramConfig config, HttpClient &http = HttpClient::shared(),
                           QUrl baseURL = defaultBaseURL());
    ~DeepgramRealtimeClient() override;
    DeepgramRealtimeClient(const DeepgramRealtimeClient &) = delete;
    DeepgramRealtimeClient &operator=(const DeepgramRealtimeClient &) = delete;

    TextUpdate onTextUpdate() const override;
    void setOnTextUpdate(TextUpdate callback) override;

    // Fails with a RealtimeError: missingAPIKey (also for a base URL that may not carry the key),
    // server when the connection ended before it opened, connectTimeout.
    Status<TranscriptionError> start() override;
    void sendAudio(const QByteArray &chunk) override;
    // Sends CloseStream and waits (config.finalTimeout quiet period, config.maxFinalWait at most);
    // returns the trimmed transcript gathered so far.
    QString finish() override;
    void close() override;

private:
    void handle(const QByteArray &message);
    void onClose(const QString &reason);
    bool isClosed();
    QString snapshotText() const;

    const QString m_apiKey;
    const DeepgramConfig m_config;
    HttpClient &m_http;
    const QUrl m_baseURL;

    TextUpdateRelay m_textUpdates;
    LiveStreamWaits m_waits;

    mutable std::mutex m_textLock; // guards the two below
    QStringList m_finalSegments;
    QString m_latestInterim;

    // Guards the session and the closed flag: close() takes the session out under it, so a
    // second close from another thread never reaches a session already torn down.
    std::mutex m_stateLock;
    bool m_isClosed = false;
    // Its handlers use `this`: it is torn down before anything else, and once it is gone no
    // handler runs.
    std::unique_ptr<WebSocketSession> m_session;
};

} // namespace murvane
