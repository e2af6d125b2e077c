#include "testlib/LiveClientFixture.h"

#include <QTest>

#include <atomic>
#include <future>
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

} // namespace murvane::test
