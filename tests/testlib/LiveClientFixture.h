#pragma once
// The base of the live-client tests: the network-client fixture (temporary home, stt log lines,
// a fresh HttpClient per test function) plus a listening loopback WebSocket server per test
// function, finish() under a hard time-out of its own, and the connect-failure table every live
// client shares.

#include "Transcription/LiveStreamError.h"
#include "Transcription/RealtimeTranscribing.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/NetworkClientFixture.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace murvane::test {

// How a server lets a started stream down.
enum class StreamDrop {
    reset,      // the connection goes without a close frame
    closeFrame, // the server closes it with 1011 (an internal error)
    silence,    // the server stays connected but answers nothing more
    answer,     // the server sends the row's frames, an answer that looks whole but is cut
};

// One row of the drop table: how and when the stream drops, and what the upload of the whole
// recording then answers.
struct StreamDropCase {
    enum class When { midTake, afterFinishMessage };
    enum class Upload { text, nothing, fails };

    StreamDrop how = StreamDrop::reset;
    When when = When::midTake;
    Upload upload = Upload::text;
    QList<WebSocketFrame> answer; // StreamDrop::answer only
};

// One way a live client's start() fails: a row of the connect-failure table.
struct ConnectFailure {
    enum class Setup {
        refuseUpgrade,    // the server answers the upgrade with `status` and `body`
        nothingListening, // the base URL is a loopback port nobody listens on
        stallUpgrade,     // the server never answers the upgrade
        sendGreeting,     // the upgrade completes; the server sends `greeting` and then nothing
        noKey,            // the client is given no API key
    };

    Setup setup = Setup::noKey;
    int status = 0;
    QByteArray body;
    QList<WebSocketFrame> greeting;
    LiveStreamError::Kind kind = LiveStreamError::Kind::missingAPIKey;
    QString message;        // sendGreeting: the error's message (a refusal's is Qt's, with the status)
    QStringList eventLines; // sendGreeting: what the client logs of the greeting before it gives up
};

// How one provider's client speaks around a failed start.
struct ConnectFailureTexts {
    QString apiKey;           // the key the client is made with, unless the row takes it away
    QByteArray authorization; // the upgrade's Authorization header that key gives
    QString connectFailed;    // the log line's start when the connection ended: the message follows
    QString connectTimedOut;  // the log line after the table's 0.3 s connect time-out
    QString closed;
    QString missingKey;
};

class LiveClientFixture : public NetworkClientFixture {
    Q_OBJECT

public:
    LiveClientFixture();

protected slots:
    void init();
    void cleanup();

protected:
    FakeWebSocketServer &webSocketServer() const { return *m_webSocketServer; }

    // A wait that never ends aborts the run instead of hanging it.
    static QString finishWithin(RealtimeTranscribing &client, std::chrono::seconds limit = std::chrono::seconds(10));

    struct GrowingFinish {
        QString text;              // what finish() returned
        bool stillGrowing = false; // the server was still sending longer texts when it returned
    };
    // finish() while the server keeps sending ever longer interim texts ("w", "w w", …), each as
    // the frame `interim` makes of it.
    GrowingFinish finishWhileTextGrows(RealtimeTranscribing &client,
                                       const std::function<WebSocketFrame(const QByteArray &text)> &interim);

    // Starts `client` and waits until it has shown `shown` (the server's greeting sends it).
    void startShowing(RealtimeTranscribing &client, const QString &shown);
    // For a started client that has shown `expected`: close() from two threads at once while
    // audio is still being sent gives two `closedLine` log lines; finish() afterwards answers with
    // `expected` without sending; once `release` destroyed the client, the server has seen one
    // close frame and no text message.
    void checkCloseFromTwoThreads(RealtimeTranscribing &client, const std::function<void()> &release,
                                  const QString &closedLine, const QString &expected);
    // For a started client whose finish wait has a long quiet period and whose server never
    // answers the finish message: close() from another thread wakes the waiting finish() at once,
    // which answers with `expected`; one close frame reaches the server.
    void checkCloseWakesFinish(RealtimeTranscribing &client, const QString &expected);
    // Makes a client whose finish wait has this quiet period (seconds) and a hard limit well
    // beyond it.
    using MakeDroppingClient = std::function<std::shared_ptr<RealtimeTranscribing>(double quietPeriod)>;
    // For a client whose server greets it with some running text (`shown`): a take through a
    // TranscriptionCoordinator whose stream drops as the row says. The drop is logged once, when
    // it happens (at the finish wait for silence), and no audio is sent after it; the take then
    // ends with the upload's text of the whole recording, or, when the upload hears nothing, with
    // the text the stream had shown, or, when it fails, with no text, the upload's error and the
    // take marked failed.
    void checkStreamDrop(const MakeDroppingClient &make, const QString &shown, const StreamDropCase &drop);
    // Its rows: column "drop" (a StreamDropCase).
    static void addStreamDropRows();
    // For clients whose server opens the stream, shows `shown` and closes it normally in one burst
    // (its greeting), a close mostly handled before start() returns: in every one of `rounds`
    // takes start() succeeds and the stream counts as dropped, so its text is not the take.
    void checkCloseDuringStart(const MakeDroppingClient &make, const QString &shown, int rounds = 20);

    // The connect failures every live client meets alike (column "failure": a ConnectFailure); a
    // test adds the rows of its own provider after them.
    static void addConnectFailureRows();
    using MakeClient = std::function<std::unique_ptr<RealtimeTranscribing>(const QString &apiKey, const QUrl &baseUrl,
                                                                           double connectTimeout)>;
    // Readies the server for `failure` and makes the client with `make`: a connect time-out of
    // 0.3 s where the row waits for it, 20 s elsewhere (a refusal that waited would report the
    // time-out). start() must fail with the row's error and `texts`' log lines; the failed client
    // then answers finish() at once and sends nothing.
    void checkConnectFailure(const ConnectFailure &failure, const ConnectFailureTexts &texts, const MakeClient &make);

private:
    std::unique_ptr<FakeWebSocketServer> m_webSocketServer;
};

} // namespace murvane::test
