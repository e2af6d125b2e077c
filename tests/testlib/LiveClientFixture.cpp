#include "testlib/LiveClientFixture.h"

#include "Transcription/TranscriptionCoordinator.h"
#include "testlib/FakeBatchClient.h"
#include "testlib/FakeHttpServer.h"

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

void LiveClientFixture::checkDropMidTake(const std::shared_ptr<RealtimeTranscribing> &client, StreamDrop how,
                                         bool uploadWorks)
{
    const QString whole = QStringLiteral("Morning light falls on the harbor. The boats go out.");
    auto batch = std::make_shared<FakeBatchClient>(uploadWorks ? std::optional<QString>(whole) : std::nullopt);
    auto coordinator = TranscriptionCoordinator::create([client] { return client; }, [batch] { return batch; });
    auto partials = std::make_shared<std::atomic<int>>(0);
    auto uploadErrors = std::make_shared<std::atomic<int>>(0);
    coordinator->setOnPartial([partials](const QString &) { ++*partials; });
    coordinator->setOnBatchError([uploadErrors](const TranscriptionError &) { ++*uploadErrors; });
    const auto dropLines = [this] {
        const QStringList lines = logLines();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("realtime stream dropped ("));
        });
    };

    coordinator->beginStreaming();
    coordinator->appendAudio(QByteArray(3200, '\x01'));
    QTRY_VERIFY(*partials > 0);
    QTRY_COMPARE(m_webSocketServer->openConnectionCount(), 1);
    if (how == StreamDrop::reset)
        m_webSocketServer->close();
    else if (how == StreamDrop::closeFrame)
        m_webSocketServer->send(WebSocketFrame::close(1011));
    if (how != StreamDrop::silence)
        QTRY_COMPARE(dropLines(), 1); // when it happens, not at the end of the take
    coordinator->appendAudio(QByteArray(3200, '\x02'));

    auto result = std::make_shared<std::promise<std::pair<QString, bool>>>();
    coordinator->finishStreaming("RIFF-whole-take", [result](const QString &text, bool realtimeFailed) {
        result->set_value({text, realtimeFailed});
    });
    auto future = result->get_future();
    QTRY_VERIFY_WITH_TIMEOUT(future.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 10000);
    const auto [text, failed] = future.get();
    QCOMPARE(dropLines(), 1);
    QCOMPARE(batch->wavs(), QList<QByteArray>{"RIFF-whole-take"});
    QCOMPARE(text, uploadWorks ? whole : QString());
    QCOMPARE(failed, !uploadWorks);
    QCOMPARE(uploadErrors->load(), uploadWorks ? 0 : 1);
}

void LiveClientFixture::addDropMidTakeRows()
{
    QTest::addColumn<StreamDrop>("how");
    QTest::addColumn<bool>("uploadWorks");
    QTest::newRow("reset") << StreamDrop::reset << true;
    QTest::newRow("reset, upload fails") << StreamDrop::reset << false;
    QTest::newRow("closed with an error") << StreamDrop::closeFrame << true;
    QTest::newRow("silent") << StreamDrop::silence << true;
    QTest::newRow("silent, upload fails") << StreamDrop::silence << false;
}

void LiveClientFixture::addConnectFailureRows()
{
    using Setup = ConnectFailure::Setup;
    using Kind = LiveStreamError::Kind;
    QTest::addColumn<ConnectFailure>("failure");

    const auto refused = [](int status, const QByteArray &body = {}) {
        return ConnectFailure{Setup::refuseUpgrade, status, body, {}, Kind::server, {}, {}};
    };
    // A refused upgrade (a bad key, an outage) or a dead port ends start() at once.
    QTest::newRow("upgrade refused 401") << refused(401, R"({"err_code":"INVALID_AUTH"})");
    QTest::newRow("upgrade refused 403") << refused(403);
    QTest::newRow("upgrade refused 503") << refused(503);
    QTest::newRow("nothing listening") << ConnectFailure{Setup::nothingListening, 0, {}, {}, Kind::server, {}, {}};
    QTest::newRow("handshake never completes")
        << ConnectFailure{Setup::stallUpgrade, 0, {}, {}, Kind::connectTimeout, {}, {}};
    // No key, no connection.
    QTest::newRow("no key") << ConnectFailure{Setup::noKey, 0, {}, {}, Kind::missingAPIKey, {}, {}};
}

void LiveClientFixture::checkConnectFailure(const ConnectFailure &failure, const ConnectFailureTexts &texts,
                                            const MakeClient &make)
{
    using Setup = ConnectFailure::Setup;
    using Kind = LiveStreamError::Kind;

    QUrl base = m_webSocketServer->url();
    QString key = texts.apiKey;
    switch (failure.setup) {
    case Setup::refuseUpgrade:
        m_webSocketServer->refuseUpgrades(failure.status, failure.body);
        break;
    case Setup::nothingListening:
        base = unusedLoopbackUrl();
        break;
    case Setup::stallUpgrade:
        m_webSocketServer->stallUpgrades(true);
        break;
    case Setup::sendGreeting:
        m_webSocketServer->setGreeting(failure.greeting);
        break;
    case Setup::noKey:
        key.clear();
        break;
    }
    const std::unique_ptr<RealtimeTranscribing> client =
        make(key, base, failure.kind == Kind::connectTimeout ? 0.3 : 20.0);

    const Status<TranscriptionError> started = client->start();
    QVERIFY(!started);
    const LiveStreamError *error = started.error().as<LiveStreamError>();
    QVERIFY2(error, qPrintable(started.error().localizedDescription()));
    QCOMPARE(error->kind, failure.kind);

    const QStringList lines = logLines();
    switch (failure.kind) {
    case Kind::server:
        if (failure.setup == Setup::refuseUpgrade) {
            // Qt's own words for the refusal, with its status.
            QVERIFY2(error->message.contains(QString::number(failure.status)), qPrintable(error->message));
            QCOMPARE(m_webSocketServer->upgradeRequests().size(), 1);
            QCOMPARE(m_webSocketServer->upgradeRequests().value(0).header("Authorization"), texts.authorization);
        } else if (failure.setup == Setup::sendGreeting) {
            QCOMPARE(error->message, failure.message);
        } else {
            QVERIFY(!error->message.isEmpty());
        }
        QCOMPARE(lines.mid(1), failure.eventLines + (QStringList{texts.connectFailed + error->message, texts.closed}));
        break;
    case Kind::connectTimeout:
        QCOMPARE(error->message, QString());
        QCOMPARE(lines.mid(1), failure.eventLines + (QStringList{texts.connectTimedOut, texts.closed}));
        break;
    case Kind::missingAPIKey:
        QCOMPARE(error->message, QString());
        QCOMPARE(lines, QStringList{texts.missingKey});
        QCOMPARE(m_webSocketServer->upgradeRequests().size(), 0);
        break;
    }

    // A failed client answers finish() at once and sends nothing (only the closing of a
    // connection that did open).
    QCOMPARE(client->finish(), QString());
    client->sendAudio(QByteArray("x", 1));
    const QList<WebSocketFrame> frames = m_webSocketServer->receivedFrames();
    if (failure.setup != Setup::sendGreeting)
        QCOMPARE(frames.size(), 0);
    for (const WebSocketFrame &frame : frames)
        QCOMPARE(frame.type, WebSocketFrame::Type::close);
}

} // namespace murvane::test
