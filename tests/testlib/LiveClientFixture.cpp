/*
 * Test steps shared by the live-client tests, run against a loopback FakeWebSocketServer that
 * init() starts for each test function and cleanup() destroys before the base fixture's teardown.
 * Each check drives a RealtimeTranscribing client, either from test threads or through a
 * TranscriptionCoordinator. It then compares the stt log lines, the frames the server received and
 * what finish() returned. finishWithin puts a hard limit on each blocking finish() these checks
 * make. The row builders fill QTest data tables whose rows a test passes back to checkStreamDrop
 * or checkConnectFailure.
 */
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

// The base fixture goes first, so the log is cleared and the HTTP server listens before the
// WebSocket server starts; a WebSocket server that cannot listen fails the test function here.
void LiveClientFixture::init()
{
    NetworkClientFixture::init();
    m_webSocketServer = std::make_unique<FakeWebSocketServer>();
    QVERIFY(m_webSocketServer->listen());
}

// Teardown runs in the reverse order of init(): the WebSocket server goes before the base
// fixture's objects.
void LiveClientFixture::cleanup()
{
    m_webSocketServer.reset();
    NetworkClientFixture::cleanup();
}

QString LiveClientFixture::finishWithin(RealtimeTranscribing &client, std::chrono::seconds limit)
{
    // A future from std::async blocks in its destructor until the task ends, so returning on a
    // time-out would hang there anyway; qFatal aborts the run instead.
    auto finishing = std::async(std::launch::async, [&client] { return client.finish(); });
    if (finishing.wait_for(limit) != std::future_status::ready)
        qFatal("finish() did not return");
    return finishing.get();
}

LiveClientFixture::GrowingFinish LiveClientFixture::finishWhileTextGrows(
    RealtimeTranscribing &client, const std::function<WebSocketFrame(const QByteArray &text)> &interim)
{
    using namespace std::chrono_literals;
    // The feeder sends one interim every 20 ms, each a word longer ("w", "w w", "w w w"), for at
    // most 1500 frames (about 30 s) or until stop is set.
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
    // Setting stop before the join limits the join to at most one more send and one 20 ms sleep;
    // the exchange's earlier value becomes stillGrowing.
    finished.stillGrowing = !stop.exchange(true);
    feeder.join();
    return finished;
}

void LiveClientFixture::startShowing(RealtimeTranscribing &client, const QString &shown)
{
    // The list is shared with the callback, so an update that arrives after this function returns
    // still writes into live storage rather than a dead local.
    auto seen = std::make_shared<QStringList>();
    client.setOnTextUpdate([seen](const QString &running) { seen->append(running); });
    QVERIFY(client.start());
    // The whole list is compared, so the check passes only once the updates seen are exactly one
    // text, equal to shown.
    QTRY_COMPARE(*seen, QStringList{shown});
}

void LiveClientFixture::checkCloseFromTwoThreads(RealtimeTranscribing &client, const std::function<void()> &release,
                                                 const QString &closedLine, const QString &expected)
{
    // go holds all three threads in a spin until it is set, so both close() calls and the audio
    // sends start together. closing keeps the sender going (at most 1000 chunks of 64 bytes) until
    // both closes have returned.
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

    // Each close() call logs closedLine, so two calls give two lines even though only one close
    // frame may reach the wire.
    QCOMPARE(logLines().count(closedLine), 2);
    QCOMPARE(finishWithin(client), expected);
    // release destroys the client; only after that is the connection expected to be gone and the
    // list of received frames final.
    release();
    QTRY_COMPARE(m_webSocketServer->openConnectionCount(), 0);
    QList<WebSocketFrame> closes;
    for (const WebSocketFrame &frame : m_webSocketServer->receivedFrames()) {
        // No frame may be text: neither finish() after close() nor the racing close() calls may
        // send a message.
        QVERIFY(frame.type != WebSocketFrame::Type::text);
        if (frame.type == WebSocketFrame::Type::close)
            closes.append(frame);
    }
    // Exactly one close frame with the normal closure code 1000, despite the two close() calls.
    QCOMPARE(closes, QList<WebSocketFrame>{WebSocketFrame::close(1000)});
}

void LiveClientFixture::checkCloseWakesFinish(RealtimeTranscribing &client, const QString &expected)
{
    using namespace std::chrono_literals;
    // finish() runs on its own thread; once the server holds one frame, finish() must still be
    // waiting 200 ms later.
    auto finishing = std::async(std::launch::async, [&client] { return client.finish(); });
    QVERIFY(m_webSocketServer->waitForFrames(1)); // the finish message is out: finish() waits
    QCOMPARE(finishing.wait_for(200ms), std::future_status::timeout);

    // Audio still on its way keeps the socket from going down at once: only close() itself can
    // end the wait in time.
    client.sendAudio(QByteArray(16 << 20, '\x01'));
    // close() runs on another thread and is joined before the wait below, so the 3 s limit
    // measures only how quickly the waiting finish() wakes.
    std::thread closer([&client] { client.close(); });
    closer.join();
    QCOMPARE(finishing.wait_for(3s), std::future_status::ready);
    QCOMPARE(finishing.get(), expected);
    QTRY_COMPARE(m_webSocketServer->openConnectionCount(), 0);
}

void LiveClientFixture::checkStreamDrop(const MakeDroppingClient &make, const QString &shown,
                                        const StreamDropCase &drop)
{
    using When = StreamDropCase::When;
    using Upload = StreamDropCase::Upload;
    const QString whole = QStringLiteral("Morning light falls on the harbor. The boats go out.");
    // The row's upload maps to what FakeBatchClient is given: text gives the whole sentence,
    // nothing gives an empty string, and fails gives no value at all.
    const std::optional<QString> uploadText = drop.upload == Upload::text ? std::optional<QString>(whole)
        : drop.upload == Upload::nothing                                 ? std::optional<QString>(QString())
                                                                         : std::nullopt;
    // Only the drop may end a finish wait, except where silence is the drop.
    const std::shared_ptr<RealtimeTranscribing> client = make(drop.how == StreamDrop::silence ? 0.3 : 30.0);
    auto batch = std::make_shared<FakeBatchClient>(uploadText);
    // Both factories hand back the same client and batch objects, so the test can inspect exactly
    // what the coordinator used.
    auto coordinator = TranscriptionCoordinator::create([client] { return client; }, [batch] { return batch; });
    // The counters are shared atomics, so the callbacks can bump them from any thread and safely
    // outlive this scope.
    auto partials = std::make_shared<std::atomic<int>>(0);
    auto uploadErrors = std::make_shared<std::atomic<int>>(0);
    coordinator->setOnPartial([partials](const QString &) { ++*partials; });
    coordinator->setOnBatchError([uploadErrors](const TranscriptionError &) { ++*uploadErrors; });
    // Counts the log lines that announce the drop, across the whole stt log so far.
    const auto dropLines = [this] {
        const QStringList lines = logLines();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("realtime stream dropped ("));
        });
    };
    // reset cuts the connection and closeFrame sends close code 1011; silence does nothing. Any
    // frames in the row's answer list follow in each case.
    const auto breakOff = [this, &drop] {
        if (drop.how == StreamDrop::reset)
            m_webSocketServer->close();
        else if (drop.how == StreamDrop::closeFrame)
            m_webSocketServer->send(WebSocketFrame::close(1011));
        for (const WebSocketFrame &frame : drop.answer)
            m_webSocketServer->send(frame);
    };

    // One 3200-byte chunk must yield a partial and one open connection before any drop, so the
    // stream has really started.
    coordinator->beginStreaming();
    coordinator->appendAudio(QByteArray(3200, '\x01'));
    QTRY_VERIFY(*partials > 0);
    QTRY_COMPARE(m_webSocketServer->openConnectionCount(), 1);
    // midTake drops while audio still flows; a silent drop is noticed only later, at the finish
    // wait with its 0.3 s quiet period.
    if (drop.when == When::midTake) {
        breakOff();
        if (drop.how != StreamDrop::silence)
            QTRY_COMPARE(dropLines(), 1); // when it happens, not at the end of the take
        // The rest of the take's audio: none of it goes into the dropped stream.
        for (int i = 0; i < 20; ++i)
            coordinator->appendAudio(QByteArray(3200, char(i)));
    }

    auto result = std::make_shared<std::promise<std::pair<QString, bool>>>();
    // The coordinator is given this wav as the whole take for the upload; its callback's text and
    // failure flag land in the promise.
    coordinator->finishStreaming("RIFF-whole-take", [result](const QString &text, bool realtimeFailed) {
        result->set_value({text, realtimeFailed});
    });
    if (drop.when == When::afterFinishMessage) {
        // The finish message is the only text a client sends.
        const auto finishSent = [this] {
            const QList<WebSocketFrame> frames = m_webSocketServer->receivedFrames();
            return std::any_of(frames.cbegin(), frames.cend(),
                               [](const WebSocketFrame &frame) { return frame.type == WebSocketFrame::Type::text; });
        };
        // The test waits until the finish message is on the wire before breaking off, so the drop
        // hits the finish wait.
        QTRY_VERIFY(finishSent());
        breakOff();
    }
    auto future = result->get_future();
    // Polling with a zero wait keeps the Qt event loop turning for up to 10 s while the callback
    // has not fired yet.
    QTRY_VERIFY_WITH_TIMEOUT(future.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 10000);
    const auto [text, failed] = future.get();
    // Whatever the row, the log ends with exactly one drop line.
    QCOMPARE(dropLines(), 1);
    QCOMPARE(batch->wavs(), QList<QByteArray>{"RIFF-whole-take"});
    // With text the take is the upload's sentence, with nothing it falls back to the text the
    // stream showed, and with fails it is empty.
    QCOMPARE(text, drop.upload == Upload::text ? whole : drop.upload == Upload::nothing ? shown : QString());
    QCOMPARE(failed, drop.upload == Upload::fails);
    QCOMPARE(uploadErrors->load(), drop.upload == Upload::fails ? 1 : 0);
    // One error line for the drop: no send error per chunk after it.
    QStringList errors;
    // Only error-level entries in the stt category are collected.
    for (const auto &entry : log().entriesIn(QStringLiteral("stt"))) {
        if (entry.level == SystemLogLevel::error)
            errors.append(entry.message);
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QLatin1String("realtime stream dropped (")), qPrintable(errors.join('\n')));
}

void LiveClientFixture::checkCloseDuringStart(const MakeDroppingClient &make, const QString &shown, int rounds)
{
    // Each round makes a fresh client with a 30 s quiet period. start() must succeed even though
    // the greeting closes the stream, and dropped() must become true within 3 s.
    for (int round = 0; round < rounds; ++round) {
        const std::shared_ptr<RealtimeTranscribing> client = make(30.0);
        const Status<TranscriptionError> started = client->start();
        QVERIFY2(started, qPrintable(started ? QString() : started.error().localizedDescription()));
        QTRY_VERIFY2_WITH_TIMEOUT(client->dropped(), qPrintable(QStringLiteral("round %1").arg(round)), 3000);
        // finish() must then answer with the shown text within finishWithin's 10 s limit, and the
        // client is closed before the next round.
        QCOMPARE(finishWithin(*client), shown);
        client->close();
    }
}

// Ten rows: reset, closeFrame and silence mid-take, plus reset and closeFrame after the finish
// message, each paired with upload outcomes. No row uses StreamDrop::answer, so each row's answer
// list stays empty.
void LiveClientFixture::addStreamDropRows()
{
    using When = StreamDropCase::When;
    using Upload = StreamDropCase::Upload;
    QTest::addColumn<StreamDropCase>("drop");
    QTest::newRow("reset") << StreamDropCase{StreamDrop::reset, When::midTake, Upload::text};
    QTest::newRow("reset, upload fails") << StreamDropCase{StreamDrop::reset, When::midTake, Upload::fails};
    QTest::newRow("closed with an error") << StreamDropCase{StreamDrop::closeFrame, When::midTake, Upload::text};
    QTest::newRow("closed with an error, upload hears nothing")
        << StreamDropCase{StreamDrop::closeFrame, When::midTake, Upload::nothing};
    QTest::newRow("silent") << StreamDropCase{StreamDrop::silence, When::midTake, Upload::text};
    QTest::newRow("silent, upload fails") << StreamDropCase{StreamDrop::silence, When::midTake, Upload::fails};
    QTest::newRow("reset after the finish message")
        << StreamDropCase{StreamDrop::reset, When::afterFinishMessage, Upload::text};
    QTest::newRow("reset after the finish message, upload hears nothing")
        << StreamDropCase{StreamDrop::reset, When::afterFinishMessage, Upload::nothing};
    QTest::newRow("closed with an error after the finish message")
        << StreamDropCase{StreamDrop::closeFrame, When::afterFinishMessage, Upload::text};
    QTest::newRow("closed with an error after the finish message, upload fails")
        << StreamDropCase{StreamDrop::closeFrame, When::afterFinishMessage, Upload::fails};
}

void LiveClientFixture::addConnectFailureRows()
{
    using Setup = ConnectFailure::Setup;
    using Kind = LiveStreamError::Kind;
    QTest::addColumn<ConnectFailure>("failure");

    // Builds a server-kind failure from a status and an optional body, with the greeting, message
    // and event lines left empty.
    const auto refused = [](int status, const QByteArray &body = {}) {
        return ConnectFailure{Setup::refuseUpgrade, status, body, {}, Kind::server, {}, {}};
    };
    // A refused upgrade (a bad key, an outage) or a dead port ends start() at once.
    QTest::newRow("upgrade refused 401") << refused(401, R"({"err_code":"INVALID_AUTH"})");
    QTest::newRow("upgrade refused 403") << refused(403);
    QTest::newRow("upgrade refused 503") << refused(503);
    // A dead port is expected to report the server kind, like a refused upgrade, and not a connect
    // time-out.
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

    // The server and the key are readied for the row before the client exists, because make
    // receives the key and the base URL.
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
    // The error must be a LiveStreamError; if it is not, its localized description becomes the
    // failure message.
    const LiveStreamError *error = started.error().as<LiveStreamError>();
    QVERIFY2(error, qPrintable(started.error().localizedDescription()));
    QCOMPARE(error->kind, failure.kind);

    // For server and time-out rows the first log line is left out of the comparison. The rest must
    // be the greeting's event lines, then the failure line, then the closed line.
    const QStringList lines = logLines();
    switch (failure.kind) {
    case Kind::server:
        if (failure.setup == Setup::refuseUpgrade) {
            // Qt's own words for the refusal, with its status.
            QVERIFY2(error->message.contains(QString::number(failure.status)), qPrintable(error->message));
            // A refusal comes after exactly one upgrade attempt, which carries the provider's
            // Authorization header.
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
        // A missing key logs only one line and makes no upgrade request at all.
        QCOMPARE(lines, QStringList{texts.missingKey});
        QCOMPARE(m_webSocketServer->upgradeRequests().size(), 0);
        break;
    }

    // A failed client answers finish() at once and sends nothing (only the closing of a
    // connection that did open).
    QCOMPARE(client->finish(), QString());
    // Audio sent after a failed start must not reach the server either.
    client->sendAudio(QByteArray("x", 1));
    const QList<WebSocketFrame> frames = m_webSocketServer->receivedFrames();
    // Only the greeting row opens a connection, so only there may frames exist, and each of them
    // must be a close.
    if (failure.setup != Setup::sendGreeting)
        QCOMPARE(frames.size(), 0);
    for (const WebSocketFrame &frame : frames)
        QCOMPARE(frame.type, WebSocketFrame::Type::close);
}

} // namespace murvane::test
