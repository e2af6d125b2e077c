#include "testlib/LiveClientFixture.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace murvane::test {

LiveClientFixture::LiveClientFixture()
    : NetworkClientFixture(QStringLiteral("stt"))
{
}

void LiveClientFixture::init()
{
    NetworkClientFixture::init();
    m_webSocketServer = std::make_unique<FakeWebSocketServer>();
    QVERIFY(m_webSocketServer->listen());
}

void LiveClientFixture::cleanup()
{
    m_webSocketServer.reset();
    NetworkClientFixture::cleanup();
}

QString LiveClientFixture::finishWithin(RealtimeTranscribing &client, std::chrono::seconds limit)
{
    auto finishing = std::async(std::launch::async, [&client] { return client.finish(); });
    if (finishing.wait_for(limit) != std::future_status::ready)
        qFatal("finish() did not return");
    return finishing.get();
}

LiveClientFixture::GrowingFinish LiveClientFixture::finishWhileTextGrows(
    RealtimeTranscribing &client, const std::function<WebSocketFrame(const QByteArray &text)> &interim)
{
    using namespace std::chrono_literals;
    std::atomic<bool> stop = false;
    std::thread feeder([&] {
        QByteArray text = "w";
        for (int i = 0; i < 1500 && !stop; ++i) {
            m_webSocketServer->send(interim(text));
            text += " w";
            std::this_thread::sleep_for(20ms);
        }
    });
    GrowingFinish finished;
    finished.text = finishWithin(client);
    finished.stillGrowing = !stop.exchange(true);
    feeder.join();
    return finished;
}

void LiveClientFixture::startShowing(RealtimeTranscribing &client, const QString &shown)
{
    auto seen = std::make_shared<QStringList>();
    client.setOnTextUpdate([seen](const QString &running) { seen->append(running); });
    QVERIFY(client.start());
    QTRY_COMPARE(*seen, QStringList{shown});
}

void LiveClientFixture::checkCloseFromTwoThreads(RealtimeTranscribing &client, const std::function<void()> &release,
                                                 const QString &closedLine, const QString &expected)
{
    std::atomic<bool> go = false;
    std::atomic<bool> closing = true;
    std::thread sender([&] {
        while (!go) {}
        for (int i = 0; closing && i < 1000; ++i)
            client.sendAudio(QByteArray(64, char(i)));
    });
    std::thread first([&] { while (!go) {} client.close(); });
    std::thread second([&] { while (!go) {} client.close(); });
    go = true;
    first.join();
    second.join();
    closing = false;
    sender.join();

    QCOMPARE(logLines().count(closedLine), 2);
    QCOMPARE(finishWithin(client), expected);
    release();
    QTRY_COMPARE(m_webSocketServer->openConnectionCount(), 0);
    QList<WebSocketFrame> closes;
    for (const WebSocketFrame &frame : m_webSocketServer->receivedFrames()) {
        QVERIFY(frame.type != WebSocketFrame::Type::text);
        if (frame.type == WebSocketFrame::Type::close)
            closes.append(frame);
    }
    QCOMPARE(closes, QList<WebSocketFrame>{WebSocketFrame::close(1000)});
}

void LiveClientFixture::checkCloseWakesFinish(RealtimeTranscribing &client, const QString &expected)
{
    using namespace std::chrono_literals;
    auto finishing = std::async(std::launch::async, [&client] { return client.finish(); });
    QVERIFY(m_webSocketServer->waitForFrames(1)); // the finish message is out: finish() waits
    QCOMPARE(finishing.wait_for(200ms), std::future_status::timeout);

    // Audio still on its way keeps the socket from going down at once: only close() itself can
    // end the wait in time.
    client.sendAudio(QByteArray(16 << 20, '\x01'));
    std::thread closer([&client] { client.close(); });
    closer.join();
    QCOMPARE(finishing.wait_for(3s), std::future_status::ready);
    QCOMPARE(finishing.get(), expected);
    QTRY_COMPARE(m_webSocketServer->openConnectionCount(), 0);
}

void LiveClientFixture::checkSendErrorLogged(RealtimeTranscribing &client, const QString &prefix)
{
    QTRY_COMPARE(m_webSocketServer->openConnectionCount(), 1);
    m_webSocketServer->send(WebSocketFrame::close(1000));
    finishWithin(client); // returns once the client has seen the connection end

    const auto errors = [this, &prefix] {
        int count = 0;
        for (const auto &entry : log().entriesIn(QStringLiteral("stt")))
            count += entry.level == SystemLogLevel::error && entry.message.startsWith(prefix) ? 1 : 0;
        return count;
    };
    QCOMPARE(errors(), 0);
    client.sendAudio(QByteArray(320, '\x01'));
    QTRY_COMPARE(errors(), 1);
    const QList<WebSocketFrame> frames = m_webSocketServer->receivedFrames();
    QVERIFY(std::none_of(frames.cbegin(), frames.cend(),
                         [](const WebSocketFrame &frame) { return frame.type == WebSocketFrame::Type::binary; }));
}

} // namespace murvane::test
