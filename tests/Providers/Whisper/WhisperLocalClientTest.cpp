/*
 * Exercises the local speech-to-text client. It covers the static helpers that strip a WAV header
 * and turn 16-bit PCM into float samples, and full takes pushed through a fake engine held in a
 * shared engine cache. Each test gets a fresh temporary home, fake engine and cache, so model
 * placement, load counts and recorded samples never leak between tests. Takes run through a batch
 * helper that reports the outcome, the thread it arrived on and whether it arrived inside the
 * call. Log checks read only the "stt" category.
 */
#include "Audio/AudioFormat.h"
#include "Support/Log.h"
#include "Providers/Whisper/WhisperLocalClient.h"
#include "Providers/Whisper/WhisperModelManager.h"
#include "testlib/BatchRun.h"
#include "testlib/FakeWhisperEngineBackend.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"
#include "testlib/WhisperModelFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace murvane;
using test::FakeWhisperEngineBackend;
using WhisperError = WhisperLocalClient::WhisperError;
// Registers the error enum so it can serve as a column type in the data-driven test below.
Q_DECLARE_METATYPE(murvane::WhisperLocalClient::WhisperError)

namespace {

// Three samples: the extremes and silence.
const QByteArray pcm("\x00\x80\xff\x7f\x00\x00", 6);
// Expected floats for the three samples in pcm, in the same order; the tests compare them with
// exact equality.
const std::vector<float> pcmSamples{-1.0f, 32767.0f / 32768.0f, 0.0f};

} // namespace

class WhisperLocalClientTest : public QObject {
    Q_OBJECT

    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::unique_ptr<test::TempHome> m_home;
    std::shared_ptr<FakeWhisperEngineBackend> m_engine;
    std::shared_ptr<EngineCache> m_cache;

    QStringList logLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("stt")))
            lines.append(entry.message);
        return lines;
    }

    // A new client is made for every take while the cache persists across takes within a test, so
    // any engine reuse must come from the cache.
    test::BatchRun take(const QByteArray &wav, test::BatchCaller caller = test::BatchCaller::thisThread)
    {
        WhisperLocalClient client(m_cache);
        return test::runBatch(client, wav, caller);
    }

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        m_log->clear();
        // The home is replaced first, so a model placed by one test is not seen by the next.
        m_home = std::make_unique<test::TempHome>();
        m_engine = std::make_shared<FakeWhisperEngineBackend>();
        m_cache = std::make_shared<EngineCache>(m_engine);
    }

    void cleanup()
    {
        // Released in reverse order of creation: the cache holding the engine goes before the
        // engine, and both go before the home whose folders they use.
        m_cache.reset();
        m_engine.reset();
        m_home.reset();
    }

    void pcmPayload_data()
    {
        QTest::addColumn<int>("wavSize");
        QTest::addColumn<int>("pcmSize");
        QTest::newRow("empty") << 0 << 0;
        // The payload is everything after a 44-byte header: 44 bytes give none, 45 give one, and
        // 3244 give 3200.
        QTest::newRow("header only") << 44 << 0;
        QTest::newRow("one byte after the header") << 45 << 1;
        QTest::newRow("take") << 44 + 3200 << 3200;
    }

    void pcmPayload()
    {
        QFETCH(int, wavSize);
        QFETCH(int, pcmSize);
        // Each byte holds its own index, so the comparison with the tail shows exactly which bytes
        // were kept.
        QByteArray wav(wavSize, '\0');
        for (int i = 0; i < wavSize; ++i)
            wav[i] = char(i);
        const QByteArray payload = WhisperLocalClient::pcmPayload(wav);
        QCOMPARE(payload, wav.right(pcmSize));
    }

    void floatSamples_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<float>>("samples");
        QTest::newRow("none") << QByteArray() << std::vector<float>{};
        // A sample needs two bytes, so a lone byte gives an empty vector rather than a partial
        // sample.
        QTest::newRow("a lone byte") << QByteArray("\x01", 1) << std::vector<float>{};
        QTest::newRow("extremes and silence") << pcm << pcmSamples;
        QTest::newRow("odd last byte ignored") << QByteArray("\x00\x40\x7f", 3) << std::vector<float>{0.5f};
        // Samples are read low byte first and scaled by 1/32768, as the expected values in this
        // row show.
        QTest::newRow("little-endian") << QByteArray("\x01\x00\xff\xff", 4)
                                       << std::vector<float>{1.0f / 32768.0f, -1.0f / 32768.0f};
    }

    void floatSamples()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<float>, samples);
        QVERIFY(WhisperLocalClient::floatSamples(bytes) == samples);
    }

    // A take goes to the engine as float samples; the result texts come back joined by single
    // spaces and trimmed. A main-thread caller gets them on the main thread, any other caller on
    // a thread of the pool.
    void takeThroughTheEngine_data()
    {
        QTest::addColumn<test::BatchCaller>("caller");
        QTest::newRow("from the main thread") << test::BatchCaller::thisThread;
        QTest::newRow("from a worker") << test::BatchCaller::worker;
    }

    void takeThroughTheEngine()
    {
        QFETCH(test::BatchCaller, caller);
        test::placeWhisperModel();
        // The two results join as " Hello world \n", and trimming leaves "Hello world", 11
        // characters, matching the FINAL log line.
        m_engine->setResults({QStringLiteral(" Hello"), QStringLiteral("world \n")});
        const test::BatchRun run = take(AudioFormat::wavFile(pcm), caller);
        QVERIFY(run.outcome);
        QCOMPARE(run.outcome.value(), QStringLiteral("Hello world"));
        // The outcome arrives on the main thread exactly when the caller was on it.
        QCOMPARE(run.thread == QCoreApplication::instance()->thread(), caller == test::BatchCaller::thisThread);
        // Even for a main-thread caller, the outcome is delivered after the call returns, never
        // inside it.
        QVERIFY(!run.completedInsideCall);

        QCOMPARE(m_engine->transcribedSamples().size(), 1);
        QVERIFY(m_engine->transcribedSamples().first() == pcmSamples);
        // One load, for the fixed model variant, from the model folder under the temporary data
        // home.
        QCOMPARE(m_engine->loadedConfigurations(),
                 (QList<WhisperEngineConfiguration>{{QStringLiteral("large-v3-v20240930_626MB"),
                                                     m_home->dataHome() + QStringLiteral("/Murvane/WhisperModels")}}));
        QCOMPARE(logLines(), (QStringList{QStringLiteral("whisper transcribe: samples=3"),
                                          QStringLiteral("whisper FINAL len=11")}));
    }

    // The engine is loaded by the first take and kept for every later one.
    void engineIsLoadedOnce()
    {
        test::placeWhisperModel();
        m_engine->setResults({QStringLiteral("one")});
        QVERIFY(take(AudioFormat::wavFile(pcm)).outcome);
        QVERIFY(take(AudioFormat::wavFile(pcm)).outcome);
        // Two takes and one load: the cache kept the engine from the first take.
        QCOMPARE(m_engine->loadCount(), 1);
        QCOMPARE(m_engine->transcribedSamples().size(), 2);
    }

    // A failed load is passed on unchanged and leaves nothing cached: the next take loads again.
    void failedLoadIsPassedOnAndRetried()
    {
        test::placeWhisperModel();
        m_engine->failNextLoad(QStringLiteral("bad tensor"));
        const test::BatchRun failed = take(AudioFormat::wavFile(pcm));
        QVERIFY(!failed.outcome);
        // The engine's own error type comes through as the outcome's error, rather than a client
        // error.
        QCOMPARE(*failed.outcome.error().as<FakeWhisperEngineBackend::Error>(),
                 FakeWhisperEngineBackend::Error{QStringLiteral("bad tensor")});
        QCOMPARE(logLines().last(), QStringLiteral("whisper transcribe error: bad tensor"));
        // No transcription is attempted after a failed load.
        QVERIFY(m_engine->transcribedSamples().isEmpty());

        m_engine->setResults({QStringLiteral("again")});
        const test::BatchRun retried = take(AudioFormat::wavFile(pcm));
        QVERIFY(retried.outcome);
        QCOMPARE(retried.outcome.value(), QStringLiteral("again"));
        // The second take loads again, which shows the failed load left nothing in the cache.
        QCOMPARE(m_engine->loadCount(), 2);
    }

    void failedTranscriptionIsPassedOn()
    {
        test::placeWhisperModel();
        m_engine->failNextTranscription(QStringLiteral("decoder stalled"));
        const test::BatchRun run = take(AudioFormat::wavFile(pcm));
        QVERIFY(!run.outcome);
        QCOMPARE(*run.outcome.error().as<FakeWhisperEngineBackend::Error>(),
                 FakeWhisperEngineBackend::Error{QStringLiteral("decoder stalled")});
        QCOMPARE(logLines().last(), QStringLiteral("whisper transcribe error: decoder stalled"));
    }

    // A header-only take still asks the engine, with no samples, and passes its answer on.
    void headerOnlyTakeAsksTheEngine()
    {
        test::placeWhisperModel();
        // An empty PCM payload gives a header-only file; with no results scripted, the engine
        // answers with nothing and the outcome is the empty string.
        const test::BatchRun run = take(AudioFormat::wavFile({}));
        QVERIFY(run.outcome);
        QCOMPARE(run.outcome.value(), QString());
        QCOMPARE(m_engine->transcribedSamples().size(), 1);
        QVERIFY(m_engine->transcribedSamples().first().empty());
        QCOMPARE(logLines(), (QStringList{QStringLiteral("whisper transcribe: samples=0"),
                                          QStringLiteral("whisper FINAL len=0")}));
    }

    // Without the model, or without an engine in this build, the take fails at once with the
    // same error, and no engine is loaded.
    void missingModelOrEngine_data()
    {
        QTest::addColumn<bool>("model");
        // "fake" is an available engine, "unavailable fake" is the same engine reporting
        // unavailable, and "no backend set" is a cache with no backend at all.
        QTest::addColumn<QString>("engine"); // "fake", "unavailable fake", "no backend set"
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<WhisperError>("error");

        const QString noModel = QStringLiteral("whisper transcribe aborted: model not downloaded");
        const QString noEngine = QStringLiteral("whisper transcribe aborted: no on-device engine in this build");
        QTest::newRow("no model") << false << "fake" << noModel << WhisperError::modelNotDownloaded;
        // No model helps without an engine: the engine is what to mend first.
        QTest::newRow("no model, no engine") << false << "unavailable fake" << noEngine << WhisperError::engineMissing;
        QTest::newRow("no engine") << true << "unavailable fake" << noEngine << WhisperError::engineMissing;
        QTest::newRow("a cache without a backend") << true << "no backend set" << noEngine << WhisperError::engineMissing;
    }

    void missingModelOrEngine()
    {
        QFETCH(bool, model);
        QFETCH(QString, engine);
        QFETCH(QString, logLine);
        QFETCH(WhisperError, error);

        if (model)
            test::placeWhisperModel();
        // Only the "fake" row is available; for "no backend set" this also marks the engine
        // unavailable, though the cache below no longer uses it.
        m_engine->setAvailable(engine == QLatin1String("fake"));
        if (engine == QLatin1String("no backend set"))
            m_cache = std::make_shared<EngineCache>(nullptr);
        const test::BatchRun run = take(AudioFormat::wavFile(pcm));
        // Even an immediate abort arrives after the call returns.
        QVERIFY(!run.completedInsideCall);
        QVERIFY(!run.outcome);
        QCOMPARE(*run.outcome.error().as<WhisperError>(), error);
        // The log's remedy is the README's section (there is no settings page for it).
        QVERIFY(run.outcome.error().localizedDescription().contains(
            QStringLiteral("\u201COn-device transcription (Whisper)\u201D")));
        // No load is attempted in any row, including the rows where the model is present.
        QCOMPARE(m_engine->loadCount(), 0);
        QCOMPARE(logLines(), QStringList{logLine});
    }
};

QTEST_GUILESS_MAIN(WhisperLocalClientTest)
#include "WhisperLocalClientTest.moc"
