/*
 * Tests WebSocketSession against a fake WebSocket server: frames both ways, refused and stalled
 * upgrades, peer-side closes, racing closes, destruction and misuse. init() builds a fresh home,
 * listening server and HttpClient for each test, and cleanup() tears them down client first.
 * Session handlers run on the network thread and record into an Inbox under its mutex, while the
 * test reads snapshots with QTRY polling. What the server received, checked frame by frame, shows
 * which frames and which close code the session actually sent.
 */
#include "Network/WebSocketSession.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/TempHome.h"

#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;
using test::WebSocketFrame;

namespace {

// What the handlers saw, filled on the network thread and read by the test.
struct Inbox {
    // Guards every list below, since handlers write from the network thread while the test reads.
    std::mutex mutex;
    QStringList texts;
    QList<QByteArray> binaries;
    QStringList errors;
    QList<std::pair<int, QString>> closes;
    // Atomic, so the test can read the number of calls without taking the mutex.
    std::atomic<int> handlerCalls = 0;

    // Returns the four handlers in the order text, binary, error, close, as their lambda parameter
    // types show; each one appends to its own list.
    WebSocketSession::Handlers handlers()
    {
        return {
            [this](const QString &message) { record([&] { texts.append(message); }); },
            [this](const QByteArray &message) { record([&] { binaries.append(message); }); },
            [this](const QString &message) { record([&] { errors.append(message); }); },
            [this](int code, const QString &reason) { record([&] { closes.append({code, reason}); }); },
        };
    }
    // Applies the change and bumps handlerCalls under one lock, so a reader never sees a list
    // change without its call counted.
    template <typename F>
    void record(F change)
    {
        std::lock_guard lock(mutex);
        change();
        ++handlerCalls;
    }
    // Copies the chosen member out under the lock via a pointer-to-member, so the test works on a
    // snapshot.
    template <typename T>
    T read(T Inbox::*member)
    {
        std::lock_guard lock(mutex);
        return this->*member;
    }
};

// Turns an open result into "open" or its failure message, for QVERIFY2 output.
QString describe(const Status<WebSocketFailure> &status)
{
    return status ? QStringLiteral("open") : status.error().message;
}

} // namespace

class WebSocketSessionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_framesBothWaysAndANormalClose();
    void refusedUpgrade_failsWithTheStatus_data();
    void refusedUpgrade_failsWithTheStatus();
    void stalledHandshake_hitsTheConnectTimeout();
    void nothingListening_failsAsClosed();
    void cancelledToken_endsTheConnectWait();
    void peerEnd_reachesTheClosedHandler_data();
    void peerEnd_reachesTheClosedHandler();
    void close_twiceFromTwoThreadsSendsOneCloseFrame();
    void closeThenDestroy_stillCompletesTheCloseHandshake();
    void destroyWhileOpen_stopsHandlersAndDropsTheConnection();
    void misuse_isRefusedNotHung();

private:
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::FakeWebSocketServer> m_server;
    std::unique_ptr<HttpClient> m_client;
};

// Qt runs init before every test function, so no server state or client carries over between
// tests.
void WebSocketSessionTest::init()
{
    m_home = std::make_unique<test::TempHome>();
    m_server = std::make_unique<test::FakeWebSocketServer>();
    QVERIFY(m_server->listen());
    m_client = std::make_unique<HttpClient>();
}

void WebSocketSessionTest::cleanup()
{
    // The client goes first, before the server it may still be connected to.
    m_client.reset();
    m_server.reset();
    m_home.reset();
}

void WebSocketSessionTest::roundTrip_framesBothWaysAndANormalClose()
{
    m_server->setGreeting({WebSocketFrame::text(R"({"type":"transcript.created"})")});
    // Binary frames are answered with their hex text as binary, so bytes 00 01 ff fe come back as
    // "0001fffe"; text frames come back prefixed with "echo ".
    m_server->setFrameHandler([](const WebSocketFrame &received) -> QList<WebSocketFrame> {
        if (received.type == WebSocketFrame::Type::binary)
            return {WebSocketFrame::binary(received.data.toHex())};
        return {WebSocketFrame::text("echo " + received.data)};
    });
    Inbox inbox;
    WebSocketSession session(inbox.handlers(), *m_client);
    const QUrl url = m_server->url(QStringLiteral("/v1/listen?model=nova-3&keyterm=a&keyterm=b"));
    const auto opened = session.open(url, {{"Authorization", "Token k3y"}}, 5s);
    QVERIFY2(opened, qPrintable(describe(opened)));

    const QByteArray pcm = QByteArray::fromHex("0001fffe");
    session.sendBinary(pcm);
    session.sendText(QStringLiteral(R"({"type":"CloseStream"})"));
    session.sendBinary(QByteArray("\x7f", 1));
    // Every answer is in before we close: frames arriving after our close frame may be dropped.
    QTRY_COMPARE(inbox.read(&Inbox::binaries), (QList<QByteArray>{"0001fffe", "7f"}));
    QCOMPARE(inbox.read(&Inbox::texts),
             (QStringList{R"({"type":"transcript.created"})", R"(echo {"type":"CloseStream"})"}));
    session.close();
    // Three data frames plus the close frame with code 1000.
    QVERIFY(m_server->waitForFrames(4));

    QCOMPARE(m_server->receivedFrames(),
             (QList<WebSocketFrame>{WebSocketFrame::binary(pcm), WebSocketFrame::text(R"({"type":"CloseStream"})"),
                                    WebSocketFrame::binary("\x7f"), WebSocketFrame::close(1000)}));
    const test::RecordedRequest upgrade = m_server->upgradeRequests().value(0);
    QCOMPARE(upgrade.path, QByteArray("/v1/listen"));
    // The repeated keyterm parameter must arrive twice and in order.
    QCOMPARE(upgrade.queryItems(),
             (QList<QPair<QString, QString>>{{"model", "nova-3"}, {"keyterm", "a"}, {"keyterm", "b"}}));
    QCOMPARE(upgrade.header("authorization"), QByteArray("Token k3y"));

    QTRY_COMPARE(inbox.read(&Inbox::closes).size(), 1);
    QCOMPARE(inbox.read(&Inbox::closes).first().first, 1000);
    QVERIFY(inbox.read(&Inbox::errors).isEmpty());
}

void WebSocketSessionTest::refusedUpgrade_failsWithTheStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("401") << 401;
    QTest::newRow("403") << 403;
    QTest::newRow("500") << 500;
}

void WebSocketSessionTest::refusedUpgrade_failsWithTheStatus()
{
    QFETCH(int, status);
    // Every upgrade is answered with the given status and a JSON body instead of switching
    // protocols.
    m_server->refuseUpgrades(status, R"({"err":"nope"})");
    Inbox inbox;
    WebSocketSession session(inbox.handlers(), *m_client);
    // A long connect time-out: only reading the refusal can end this with `refused`.
    const auto opened = session.open(m_server->url(QStringLiteral("/v1/stt")), {{"Authorization", "Bearer k"}}, 30s);
    QVERIFY(!opened);
    QCOMPARE(int(opened.error().kind), int(WebSocketFailure::Kind::refused));
    QCOMPARE(opened.error().httpStatus, status);
    QVERIFY(!opened.error().message.isEmpty());
    // A failed open must not call any handler.
    QCOMPARE(inbox.handlerCalls.load(), 0);
}

void WebSocketSessionTest::stalledHandshake_hitsTheConnectTimeout()
{
    m_server->stallUpgrades(true);
    Inbox inbox;
    WebSocketSession session(inbox.handlers(), *m_client);
    // The handshake never completes, so the 100 ms connect time-out must end the open after
    // exactly one upgrade request.
    const auto opened = session.open(m_server->url(), {}, 100ms);
    QVERIFY(!opened);
    QCOMPARE(int(opened.error().kind), int(WebSocketFailure::Kind::timedOut));
    QCOMPARE(m_server->upgradeRequests().size(), 1);
    QCOMPARE(inbox.handlerCalls.load(), 0);
}

void WebSocketSessionTest::nothingListening_failsAsClosed()
{
    QUrl url = test::unusedLoopbackUrl();
    // Nothing listens at this URL, so the open fails as closed, and httpStatus stays 0 because no
    // HTTP answer ever arrived.
    url.setScheme(QStringLiteral("ws"));
    WebSocketSession session({}, *m_client);
    const auto opened = session.open(url, {}, 30s);
    QVERIFY(!opened);
    QCOMPARE(int(opened.error().kind), int(WebSocketFailure::Kind::closed));
    QCOMPARE(opened.error().httpStatus, 0);
}

void WebSocketSessionTest::cancelledToken_endsTheConnectWait()
{
    m_server->stallUpgrades(true);
    WebSocketSession session({}, *m_client);
    CancellationToken token;
    // The token is cancelled only after the server has the upgrade request, so the cancel ends a
    // wait already in progress rather than a 60 s time-out.
    std::thread canceller([this, token] {
        if (m_server->waitForUpgradeRequests(1))
            token.cancel();
    });
    const auto opened = session.open(m_server->url(), {}, 60s, token);
    canceller.join();
    QVERIFY(!opened);
    QCOMPARE(int(opened.error().kind), int(WebSocketFailure::Kind::cancelled));
}

void WebSocketSessionTest::peerEnd_reachesTheClosedHandler_data()
{
    QTest::addColumn<bool>("withCloseFrame");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("errorReported");
    // A close frame reports its own code and reason; a connection dropped without one is reported
    // as 1006 together with an error.
    QTest::newRow("close frame 1000") << true << 1000 << false;
    QTest::newRow("close frame 4008 with reason") << true << 4008 << false;
    QTest::newRow("dropped connection") << false << 1006 << true;
}

void WebSocketSessionTest::peerEnd_reachesTheClosedHandler()
{
    QFETCH(bool, withCloseFrame);
    QFETCH(int, code);
    QFETCH(bool, errorReported);

    Inbox inbox;
    WebSocketSession session(inbox.handlers(), *m_client);
    QVERIFY(session.open(m_server->url(), {}, 5s));
    // Waits until the server holds the connection before it sends or closes from its side.
    QTRY_COMPARE(m_server->openConnectionCount(), 1);
    if (withCloseFrame)
        m_server->send(WebSocketFrame::close(code, QStringLiteral("bye")));
    else
        m_server->close();

    QTRY_COMPARE(inbox.read(&Inbox::closes).size(), 1);
    QCOMPARE(inbox.read(&Inbox::closes).first().first, code);
    if (withCloseFrame)
        QCOMPARE(inbox.read(&Inbox::closes).first().second, QStringLiteral("bye"));
    QCOMPARE(!inbox.read(&Inbox::errors).isEmpty(), errorReported);
    session.close(); // after the peer left: nothing to do, nothing breaks
    // Sending after the peer has gone must not fail either.
    session.sendText(QStringLiteral("late"));
}

void WebSocketSessionTest::close_twiceFromTwoThreadsSendsOneCloseFrame()
{
    // Twenty rounds give the two racing close() calls many chances to interleave; each round must
    // still report exactly one close.
    for (int round = 0; round < 20; ++round) {
        Inbox inbox;
        auto session = std::make_unique<WebSocketSession>(inbox.handlers(), *m_client);
        QVERIFY(session->open(m_server->url(), {}, 5s));
        std::promise<void> go;
        std::shared_future<void> start = go.get_future().share();
        std::thread first([&] { start.wait(); session->close(1000); });
        std::thread second([&] { start.wait(); session->close(4000, QStringLiteral("second")); });
        go.set_value();
        first.join();
        second.join();
        QTRY_COMPARE(inbox.read(&Inbox::closes).size(), 1);
        session.reset();
    }
    // Once every connection has ended, receivedFrames is complete for all twenty rounds.
    QTRY_COMPARE(m_server->openConnectionCount(), 0);
    int closeFrames = 0;
    // The server must have received only close frames, each with one of the two codes, whichever
    // call won.
    for (const WebSocketFrame &frame : m_server->receivedFrames()) {
        QCOMPARE(int(frame.type), int(WebSocketFrame::Type::close));
        QVERIFY2(frame.closeCode == 1000 || frame.closeCode == 4000, qPrintable(QString::number(frame.closeCode)));
        ++closeFrames;
    }
    // Exactly one close frame per session.
    QCOMPARE(closeFrames, 20);
}

void WebSocketSessionTest::closeThenDestroy_stillCompletesTheCloseHandshake()
{
    auto session = std::make_unique<WebSocketSession>(WebSocketSession::Handlers{}, *m_client);
    QVERIFY(session->open(m_server->url(), {}, 5s));
    session->sendText(QStringLiteral("last words"));
    session->close(1000);
    // Destroying right after close() must still deliver the queued text and then the close frame,
    // in that order.
    session.reset();
    QVERIFY(m_server->waitForFrames(2));
    QCOMPARE(m_server->receivedFrames(),
             (QList<WebSocketFrame>{WebSocketFrame::text("last words"), WebSocketFrame::close(1000)}));
}

void WebSocketSessionTest::destroyWhileOpen_stopsHandlersAndDropsTheConnection()
{
    Inbox inbox;
    auto session = std::make_unique<WebSocketSession>(inbox.handlers(), *m_client);
    QVERIFY(session->open(m_server->url(), {}, 5s));
    QTRY_COMPARE(m_server->openConnectionCount(), 1);
    // Fifty frames are in flight when the session is destroyed; after destruction no handler may
    // run, not even close.
    for (int i = 0; i < 50; ++i)
        m_server->send(WebSocketFrame::text("partial"));
    session.reset();
    const int callsAtDestruction = inbox.handlerCalls.load();

    QVERIFY(m_server->waitForFrames(1));
    // The server records 1006 when the session aborts without sending a close frame.
    QCOMPARE(m_server->receivedFrames().first().closeCode, 1006); // aborted, no close frame
    m_server->send(WebSocketFrame::text("after"));
    QTest::qWait(50);
    QCOMPARE(inbox.handlerCalls.load(), callsAtDestruction);
    QVERIFY(inbox.read(&Inbox::closes).isEmpty());
}

void WebSocketSessionTest::misuse_isRefusedNotHung()
{
    WebSocketSession session({}, *m_client);
    QVERIFY(session.open(m_server->url(), {}, 5s));
    // A second open on an already open session is refused as other rather than replacing the
    // connection.
    const auto again = session.open(m_server->url(), {}, 5s);
    QVERIFY(!again);
    QCOMPARE(int(again.error().kind), int(WebSocketFailure::Kind::other));

    std::promise<Status<WebSocketFailure>> onNetworkThread;
    WebSocketSession other({}, *m_client);
    // Opening from the network thread itself is refused as other instead of blocking; the result
    // is passed back through a promise.
    QVERIFY(m_client->post([&](QObject &) { onNetworkThread.set_value(other.open(m_server->url(), {}, 5s)); }));
    const auto refused = onNetworkThread.get_future().get();
    QVERIFY(!refused);
    QCOMPARE(int(refused.error().kind), int(WebSocketFailure::Kind::other));
}

QTEST_GUILESS_MAIN(WebSocketSessionTest)
#include "WebSocketSessionTest.moc"
