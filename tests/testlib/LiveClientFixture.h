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

private:
    std::unique_ptr<FakeWebSocketServer> m_webSocketServer;
};

} // namespace murvane::test
