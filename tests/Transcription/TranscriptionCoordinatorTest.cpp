#include "Support/Log.h"
#include "Transcription/LiveStreamWaits.h"
#include "Transcription/NullRealtimeClient.h"
#include "Cleanup/PassthroughCleaner.h"
#include "Transcription/TranscriptionCoordinator.h"
#include "testlib/FakeBatchClient.h"
#include "testlib/FakeRealtimeClient.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

using test::FakeBatchClient;
using test::FakeRealtimeClient;

struct Outcome {
    QString text;
    bool realtimeFailed = false;
};

// One take's coordinator with its fakes and everything they saw.
struct Take {
    std::shared_ptr<FakeRealtimeClient> live = std::make_shared<FakeRealtimeClient>();
    std::shared_ptr<FakeBatchClient> batch;
    std::atomic<int> batchesMade = 0;
    std::mutex mutex;
    QStringList partials;
    QStringList batchErrors;
    std::shared_ptr<TranscriptionCoordinator> coordinator;

    explicit Take(std::optional<QString> batchText = QStringLiteral("batch text"))
        : batch(std::make_shared<FakeBatchClient>(std::move(batchText)))
    {
        coordinator = TranscriptionCoordinator::create([this] { return live; },
                                                       [this] {
                                                           ++batchesMade;
                                                           return batch;
                                                       });
        coordinator->setOnPartial([this](const QString &text) {
            std::lock_guard lock(mutex);
            partials.append(text);
        });
        coordinator->setOnBatchError([this](const TranscriptionError &error) {
            std::lock_guard lock(mutex);
            batchErrors.append(error.localizedDescription());
        });
    }

    // Submits the finish and returns its one completion's result (a hard time-out guards it).
    std::future<Outcome> finish(const QByteArray &wav = "RIFF-take")
    {
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        coordinator->finishStreaming(wav, [promise, calls](const QString &text, bool realtimeFailed) {
            if (++*calls == 1)
                promise->set_value({text, realtimeFailed});
            else
                qFatal("completion called twice");
        });
        return promise->get_future();
    }
};

Outcome await(std::future<Outcome> future)
{
    if (future.wait_for(5s) != std::future_status::ready)
        qFatal("the take never completed");
    return future.get();
}

QByteArray chunk(int index)
{
    return QByteArray::number(index).rightJustified(6, '0');
}

} // namespace

class TranscriptionCoordinatorTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();

    bool logged(const QString &line) const
    {
        for (const auto &entry : m_log->entriesIn(QStringLiteral("stt"))) {
            if (entry.message == line)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void init() { m_log->clear(); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    // Without a stream (batch-only provider or batch engine) the take is one batch run of the
    // buffered WAV; a failure counts as a failed transcription.
    void batchOnly_data()
    {
        QTest::addColumn<std::optional<QString>>("batchText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("realtimeFailed");

        QTest::newRow("text is trimmed") << std::optional<QString>("  hello there\n") << "hello there" << false;
        QTest::newRow("empty transcript is no failure") << std::optional<QString>(" \n") << "" << false;
        QTest::newRow("failure") << std::optional<QString>() << "" << true;
    }

    void batchOnly()
    {
        QFETCH(std::optional<QString>, batchText);
        QFETCH(QString, text);
        QFETCH(bool, realtimeFailed);

        Take take(batchText);
        take.coordinator->appendAudio("dropped: not streaming");
        const Outcome outcome = await(take.finish("RIFF-whole-take"));
        QCOMPARE(outcome.text, text);
        QCOMPARE(outcome.realtimeFailed, realtimeFailed);
        QCOMPARE(take.batchesMade.load(), 1);
        QCOMPARE(take.batch->wavs(), QList<QByteArray>{"RIFF-whole-take"});
        QCOMPARE(take.live->startCalls.load(), 0);
        QCOMPARE(take.batchErrors, batchText ? QStringList() : QStringList{"HTTP 500"});
        QVERIFY(logged("batch: fake POST /upload (wavBytes=15)"));
        if (!batchText)
            QVERIFY(logged("batch FAILED: HTTP 500 (realtimeFailed=true) → \"\""));
    }

    // Streaming first: chunks that arrive while connecting are flushed in order once the stream
    // is up, later ones go straight through, partials reach the owner, and the final text
    // ends the take without a batch run, however the client's finish wait ends.
    void streamingFirst_data()
    {
        QTest::addColumn<FakeRealtimeClient::Ending>("ending");
        QTest::newRow("server ends") << FakeRealtimeClient::Ending::done;
        QTest::newRow("quiet period passes") << FakeRealtimeClient::Ending::stalled;
        QTest::newRow("hard limit cuts growing text") << FakeRealtimeClient::Ending::growing;
    }

    void streamingFirst()
    {
        QFETCH(FakeRealtimeClient::Ending, ending);
        Take take;
        take.live->ending = ending;

        take.coordinator->beginStreaming();
        take.coordinator->appendAudio(chunk(0));
        take.coordinator->appendAudio(chunk(1));
        take.live->waits.markReady();
        QTRY_VERIFY(logged("realtime: connected, flushed 2 buffered chunks"));
        take.coordinator->appendAudio(chunk(2));

        take.live->deliver(QStringLiteral(" hello world\n"));
        const Outcome outcome = await(take.finish());

        QCOMPARE(take.live->received(), (QList<QByteArray>{chunk(0), chunk(1), chunk(2)}));
        QCOMPARE(take.partials, QStringList{" hello world\n"});
        QVERIFY(logged("realtime partial len=13"));
        QVERIFY(outcome.text.startsWith(QStringLiteral("hello world")));
        QCOMPARE(outcome.text == QStringLiteral("hello world"), ending != FakeRealtimeClient::Ending::growing);
        QCOMPARE(outcome.realtimeFailed, false);
        QCOMPARE(take.batchesMade.load(), 0);
        QCOMPARE(take.live->closeCalls.load(), 1);
    }

    // While the capture thread keeps appending, the switch from connecting to streaming neither
    // drops nor reorders a chunk.
    void chunkOrderAcrossTheSwitch()
    {
        Take take;
        take.coordinator->beginStreaming();
        // Appends go on while the connect step flushes and switches over, and a while after.
        int count = 0;
        std::thread capture([&] {
            for (; count < 200; ++count)
                take.coordinator->appendAudio(chunk(count));
            take.live->waits.markReady();
            while (take.live->received().isEmpty())
                take.coordinator->appendAudio(chunk(count++));
            for (const int end = count + 200; count < end; ++count)
                take.coordinator->appendAudio(chunk(count));
        });
        capture.join();
        take.live->deliver(QStringLiteral("text"));
        QCOMPARE(await(take.finish()).text, QStringLiteral("text"));

        const QList<QByteArray> received = take.live->received();
        QCOMPARE(received.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(received.at(i), chunk(i));
    }

    // The stream never delivered, or broke off: the buffered WAV goes to the batch client. A stream
    // that never came up or dropped marks a failed batch as a failed transcription; an empty live
    // result does not.
    void batchFallback_data()
    {
        QTest::addColumn<QString>("connect"); // "fail", "timeout", "ready" or "drop"
        QTest::addColumn<QString>("liveText");
        QTest::addColumn<std::optional<QString>>("batchText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("realtimeFailed");

        const auto ok = std::optional<QString>(" from batch ");
        const auto failure = std::optional<QString>();
        QTest::newRow("connect fails") << "fail" << "" << ok << "from batch" << false;
        QTest::newRow("connect fails, batch fails") << "fail" << "" << failure << "" << true;
        QTest::newRow("connect times out") << "timeout" << "" << ok << "from batch" << false;
        QTest::newRow("connect times out, batch fails") << "timeout" << "" << failure << "" << true;
        QTest::newRow("blank live result") << "ready" << " \n\t" << ok << "from batch" << false;
        QTest::newRow("blank live result, batch fails") << "ready" << " \n" << failure << "" << false;
        QTest::newRow("stream drops") << "drop" << "Morning light." << ok << "from batch" << false;
        QTest::newRow("stream drops, batch fails") << "drop" << "Morning light." << failure << "" << true;
        // The better of the two: what the stream heard stands when the upload hears nothing.
        QTest::newRow("stream drops, batch hears nothing") << "drop" << "Morning light." << std::optional<QString>(" ")
                                                          << "Morning light." << false;
    }

    void batchFallback()
    {
        QFETCH(QString, connect);
        QFETCH(QString, liveText);
        QFETCH(std::optional<QString>, batchText);
        QFETCH(QString, text);
        QFETCH(bool, realtimeFailed);

        Take take(batchText);
        take.live->connectTimeout = 20ms;
        take.coordinator->beginStreaming();
        take.coordinator->appendAudio(chunk(0));
        if (connect == "fail")
            take.live->waits.markFailed(QStringLiteral("upgrade refused"));
        else if (connect == "ready" || connect == "drop")
            take.live->waits.markReady();
        take.live->drops = connect == "drop";
        QTRY_VERIFY(take.live->closeCalls.load() > 0 || logged("realtime: connected, flushed 1 buffered chunks"));
        take.coordinator->appendAudio(chunk(1));
        take.live->deliver(liveText);

        const Outcome outcome = await(take.finish("RIFF-all"));
        QCOMPARE(outcome.text, text);
        QCOMPARE(outcome.realtimeFailed, realtimeFailed);
        QCOMPARE(take.batch->wavs(), QList<QByteArray>{"RIFF-all"});
        QCOMPARE(take.batchErrors.size(), batchText ? 0 : 1);
        QCOMPARE(take.live->closeCalls.load(), 1);
        if (connect == "ready" || connect == "drop") {
            QCOMPARE(take.live->received(), (QList<QByteArray>{chunk(0), chunk(1)}));
            QVERIFY(logged(connect == "drop" ? "realtime: stream dropped (len=14) → batch of the whole take"
                                             : "realtime produced empty → batch fallback"));
        } else {
            QCOMPARE(take.live->received(), QList<QByteArray>{}); // dropped after the failure
            const QString why = connect == "fail" ? "upgrade refused" : "connect timeout";
            QVERIFY(logged("realtime connect FAILED: " + why + " (will batch-fallback at stop)"));
            QCOMPARE(take.live->finishCalls.load(), 0);
        }
    }

    // A cancel makes the coordinator inert: a pending connect closes its client and sends nothing,
    // a queued finish completes empty, and no batch runs.
    void cancel_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while connecting") << "connecting";
        QTest::newRow("after finish was submitted") << "finishQueued";
        QTest::newRow("before streaming began") << "beforeBegin";
    }

    void cancel()
    {
        QFETCH(QString, when);
        Take take;
        std::future<Outcome> finished;
        if (when == "beforeBegin") {
            take.coordinator->cancel();
            take.coordinator->beginStreaming();
            finished = take.finish();
        } else {
            take.coordinator->beginStreaming();
            take.coordinator->appendAudio(chunk(0));
            QTRY_COMPARE(take.live->startCalls.load(), 1);
            if (when == "finishQueued")
                finished = take.finish();
            take.coordinator->cancel();
            take.coordinator->cancel(); // twice is harmless
            take.live->waits.markReady();
            if (when == "connecting")
                finished = take.finish();
        }

        const Outcome outcome = await(std::move(finished));
        QCOMPARE(outcome.text, QString());
        QCOMPARE(outcome.realtimeFailed, false);
        QCOMPARE(take.batchesMade.load(), 0);
        QCOMPARE(take.live->received(), QList<QByteArray>{});
        QCOMPARE(take.live->finishCalls.load(), 0);
        if (when == "beforeBegin") {
            QCOMPARE(take.live->startCalls.load(), 0);
            QCOMPARE(take.live->closeCalls.load(), 0);
        } else {
            // Closed by cancel() and again when the connect returned.
            QCOMPARE(take.live->closeCalls.load(), 2);
        }
    }

    // A coordinator released while a connect runs: the finish queued behind it completes empty
    // once the connect returns, even though the last owner goes away on the stream queue itself.
    void releasedBeforeQueuedFinish()
    {
        auto take = std::make_unique<Take>();
        take->coordinator->beginStreaming();
        QTRY_COMPARE(take->live->startCalls.load(), 1);
        std::future<Outcome> finished = take->finish();
        std::weak_ptr<TranscriptionCoordinator> weak = take->coordinator;
        take->coordinator.reset();
        QVERIFY(!weak.expired()); // the running connect step holds it

        take->live->waits.markReady();
        const Outcome outcome = await(std::move(finished));
        QCOMPARE(outcome.text, QString());
        QCOMPARE(outcome.realtimeFailed, false);
        QTRY_VERIFY(weak.expired());
        QCOMPARE(take->batchesMade.load(), 0);
    }

    // The placeholder stream of providers without one: start() always fails, so the take goes
    // to the batch client as a take that never streamed.
    void nullRealtimeClient()
    {
        NullRealtimeClient null;
        const Status<TranscriptionError> started = null.start();
        QVERIFY(!started);
        QVERIFY(started.error().as<NullRealtimeClient::NullError>());
        QCOMPARE(*started.error().as<NullRealtimeClient::NullError>(), NullRealtimeClient::NullError::streamingUnsupported);
        QCOMPARE(null.finish(), QString());
        null.close();
        null.close();

        auto batch = std::make_shared<FakeBatchClient>(std::nullopt);
        auto coordinator = TranscriptionCoordinator::create([] { return std::make_shared<NullRealtimeClient>(); },
                                                            [batch] { return batch; });
        coordinator->beginStreaming();
        coordinator->appendAudio(chunk(0));
        std::promise<Outcome> promise;
        coordinator->finishStreaming("RIFF", [&](const QString &text, bool failed) { promise.set_value({text, failed}); });
        const Outcome outcome = await(promise.get_future());
        QCOMPARE(outcome.realtimeFailed, true);
        QCOMPARE(batch->wavs(), QList<QByteArray>{"RIFF"});
    }

    void passthroughCleaner()
    {
        PassthroughCleaner cleaner;
        const QString raw = QStringLiteral("  um so like  this\n");
        QCOMPARE(cleaner.clean(raw, LanguageMode::hiEn, CleanerStyle::technical), raw);
    }
};

QTEST_GUILESS_MAIN(TranscriptionCoordinatorTest)
#include "TranscriptionCoordinatorTest.moc"
