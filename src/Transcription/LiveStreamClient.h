#pragma once
// What every live streaming client does alike over one WebSocket: open it within a connect
// time-out, send the take's audio, send the provider's end-of-audio message and wait for the
// final text, close. A provider's client adds its address, how its messages read, its log texts
// and its time limits. One client, one connection, one take: it never retries or reconnects.
//
// Threads: start() and finish() block their caller (the coordinator's stream queue, never the
// main thread or the network thread); sendAudio() and close() may come from any thread; the
// socket's handlers, handleMessage() among them, run on the network thread; text updates run on
// the main thread.

#include "Network/HttpClient.h"
#include "Network/WebSocketSession.h"
#include "Transcription/LiveStreamError.h"
#include "Transcription/LiveStreamWaits.h"
#include "Transcription/RealtimeTranscribing.h"
#include "Transcription/TextUpdateRelay.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class LiveStreamClient : public RealtimeTranscribing {
public:
    using RealtimeError = LiveStreamError;

    // When the stream counts as open. Either way a connection refused, failed or ended before
    // then ends start() at once with `server`.
    enum class OpenedBy {
        upgrade,        // the upgrade completed
        handshakeEvent, // the provider's own handshake message (the subclass calls markOpened())
    };

    // The lines a client writes to the stt log; each provider has its own wording.
    struct LogTexts {
        QString startAborted;    // followed by "missing API key" or why the base URL was refused
        QString connecting;      // followed by the URL (which never carries the key)
        QString connectFailed;   // followed by why
        QString opened;
        QString connectTimedOut; // %1: the connect time-out in seconds
        QString finishSent;
        QString closed;
        QString sendError;       // followed by why; to the system log only
    };

    // What tells one provider's stream from another's; fixed for the client's life.
    struct Profile {
        QByteArray authorizationScheme; // the Authorization header is this, a space and the key
        OpenedBy openedBy = OpenedBy::upgrade;
        QString finishMessage;          // the text message that says the audio is complete
        double connectTimeout = 0;      // seconds: start()'s longest wait
        double finalTimeout = 0;        // seconds: the finish wait's quiet period
        double maxFinalWait = 0;        // seconds: the finish wait's hard limit
        LogTexts log;
    };

    ~LiveStreamClient() override;
    LiveStreamClient(const LiveStreamClient &) = delete;
    LiveStreamClient &operator=(const LiveStreamClient &) = delete;

    TextUpdate onTextUpdate() const final;
    void setOnTextUpdate(TextUpdate callback) final;

    // Fails with a RealtimeError: missingAPIKey (also for a base URL that may not carry the key),
    // server when the stream failed before it opened (see OpenedBy), connectTimeout.
    Status<TranscriptionError> start() final;
    void sendAudio(const QByteArray &chunk) final;
    // Sends the finish message and waits (finalTimeout quiet period, maxFinalWait at most) unless
    // there is no stream; returns finishedText(), or textWithoutStream() at once without a stream.
    QString finish() final;
    // Safe after a failed start(), more than once and from two threads at once; logs every time.
    // Wakes a start() or finish() that is waiting.
    void close() final;
    // The open stream ended before the finish message, or after it without the final answer (a
    // close that isFinalClose() does not accept, or a connection reset), or the finish wait heard
    // nothing for a whole quiet period. Logged once, when it is noticed; no audio is sent after.
    bool dropped() const final { return m_dropped; }

protected:
    LiveStreamClient(QString apiKey, const HttpClient &http, QUrl baseURL, Profile profile);

    // Every subclass calls this first in its destructor: the socket's handlers call into the
    // subclass, so the connection has to be gone before the subclass's members are. No close
    // frame, no log line.
    void endSession();

    const QUrl &baseURL() const { return m_baseURL; }
    LiveStreamWaits &waits() { return m_waits; }
    bool finishSent() const { return m_finishSent; }
    // The stream is open: ends start()'s wait. Called on the network thread, so a close handled
    // right after it is a drop even when start() has not returned yet.
    void markOpened();
    // The stream broke off or its answer was cut: the take goes to the upload (logged once).
    void markDropped(const QString &why);
    // Reports the running text to the text-update callback on the main thread.
    void postText(const QString &runningText) const { m_textUpdates.post(runningText); }

private:
    // The connection's address: the base URL with the provider's path and query.
    virtual QUrl streamUrl() const = 0;
    // One message as the server sent it (a text message as its UTF-8 bytes); not after close().
    virtual void handleMessage(const QByteArray &message) = 0;
    // The text whose growth keeps the finish wait going.
    virtual QString runningText() = 0;
    // What finish() returns after its wait; the running text unless the provider knows better.
    virtual QString finishedText() { return runningText(); }
    // What finish() returns at once when there is no stream (never started, or closed).
    virtual QString textWithoutStream() { return runningText(); }
    // The line finish() logs when it stops waiting before the server side ended.
    virtual QString givingUpText(qsizetype length) = 0;
    // Whether the server closing the connection with this code after the finish message is its
    // final answer. A final answer that comes as a message ends the finish wait itself
    // (waits().markDone()), and the connection may end any way after it.
    virtual bool isFinalClose(int closeCode) const = 0;

    // The connection ended (with the close code Qt reports, 1006 for a reset) or never opened.
    void connectionEnded(const QString &reason, std::optional<int> closeCode = std::nullopt);
    bool isClosed();

    const QString m_apiKey;
    HttpClient m_http;
    const QUrl m_baseURL;
    const Profile m_profile;

    TextUpdateRelay m_textUpdates;
    LiveStreamWaits m_waits;

    // Guards the session and the closed flag: close() takes the session out under it, so a
    // second close from another thread never reaches a session already torn down.
    std::mutex m_stateLock;
    bool m_isClosed = false;
    // Its handlers use `this`: it is torn down before anything else, and once it is gone no
    // handler runs.
    std::unique_ptr<WebSocketSession> m_session;

    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_finishSent = false;
    std::atomic<bool> m_ended = false; // the connection is gone: nothing more is sent
    std::atomic<bool> m_dropped = false;
    // A broken socket fails every chunk sent until its end is noticed: one line is enough. Shared
    // with the send completions, which may outlive the client.
    const std::shared_ptr<std::atomic<bool>> m_sendErrorLogged = std::make_shared<std::atomic<bool>>(false);
};

} // namespace murvane
