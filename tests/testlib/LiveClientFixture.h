#pragma once
// The base of the live-client tests: the network-client fixture (temporary home, stt log lines,
// a fresh HttpClient per test function) plus a listening loopback WebSocket server per test
// function, and finish() under a hard time-out of its own.

#include "Transcription/RealtimeTranscribing.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/NetworkClientFixture.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace murvane::test {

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
    // For a started client with a short quiet period: once the server has closed the connection,
    // a chunk cannot go out and the error line (`prefix` and why) reaches the system log.
    void checkSendErrorLogged(RealtimeTranscribing &client, const QString &prefix);

private:
    std::unique_ptr<FakeWebSocketServer> m_webSocketServer;
};

} // namespace murvane::test
