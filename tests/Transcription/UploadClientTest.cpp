#include "Providers/Cloud/QORCloudBatchClient.h"
#include "Providers/Deepgram/DeepgramBatchClient.h"
#include "Providers/Groq/GroqBatchClient.h"
#include "Providers/OfficeServer/OfficeServerBatchClient.h"
#include "Providers/Xai/GrokBatchClient.h"
#include "testlib/BatchRun.h"
#include "testlib/NetworkClientFixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <future>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;
using test::BatchCaller;
using test::ScriptedReply;

namespace {

const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVE", 12) + QByteArray(32, '\x07');

} // namespace

// Where the whole-take upload clients deliver their completions, checked through each of them.
class UploadClientTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    UploadClientTest() : NetworkClientFixture(QStringLiteral("stt")) {}

private:
    // One of the upload clients, aimed at the fake server; unconfigured, it lacks its key or token
    // and fails without a request.
    // `basePath`: the path of the base URL the client is given.
    std::unique_ptr<BatchTranscribing> makeClient(const QString &name, bool configured,
                                                  const QString &basePath = QStringLiteral("/"))
    {
        const QString secret = configured ? QStringLiteral("secret") : QString();
        const QUrl base = server().url(basePath);
        if (name == QLatin1String("deepgram"))
            return std::make_unique<DeepgramBatchClient>(secret, std::nullopt, http(), base);
        if (name == QLatin1String("grok"))
            return std::make_unique<GrokBatchClient>(secret, QStringLiteral("auto"), http(), base);
        if (name == QLatin1String("groq") || name == QLatin1String("groq translating")) {
            return std::make_unique<GroqBatchClient>(secret, QStringLiteral("en"), QStringLiteral("whisper-large-v3"),
                                                     name.endsWith(QLatin1String("translating")), std::nullopt, http(),
                                                     base);
        }
        if (name == QLatin1String("office server"))
            return std::make_unique<OfficeServerBatchClient>(OfficeServerConfig{base.toString(), secret}, http());
        QORCloudConfig config;
        config.baseURL = base.toString();
        config.token = secret;
        return std::make_unique<QORCloudBatchClient>(config, http());
    }

private slots:
    // A call on the main thread gets its completion queued back to the main thread; a call from
    // any other thread gets it on a thread-pool thread. Never on the network thread, never inside
    // transcribe(), whether the upload was answered or failed before any request.
    void completionThread_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<BatchCaller>("caller");
        QTest::addColumn<bool>("configured");

        for (const char *client : {"deepgram", "grok", "groq", "office server", "qor cloud"}) {
            for (const bool configured : {true, false}) {
                const QByteArray row = QByteArray(client) + (configured ? ", answered" : ", fails early");
                QTest::newRow((row + " from the main thread").constData())
                    << client << BatchCaller::thisThread << configured;
                QTest::newRow((row + " from a worker").constData()) << client << BatchCaller::worker << configured;
            }
        }
    }

    void completionThread()
    {
        QFETCH(QString, client);
        QFETCH(BatchCaller, caller);
        QFETCH(bool, configured);

        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        const auto transcriber = makeClient(client, configured);
        const test::BatchRun run = test::runBatch(*transcriber, wav, caller);

        QCOMPARE(run.outcome.hasValue(), configured);
        QCOMPARE(server().requestCount(), configured ? 1 : 0);
        QVERIFY(!run.completedInsideCall);
        QVERIFY(run.thread != http().networkThread());
        QCOMPARE(run.thread == QCoreApplication::instance()->thread(), caller == BatchCaller::thisThread);
    }

    // The coordinator's log line names the provider and the path the upload really went to.
    void uploadTargetIsTheRequestSent_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("provider");

        QTest::newRow("deepgram") << "deepgram" << "/" << "deepgram";
        QTest::newRow("xai") << "grok" << "/" << "xai";
        QTest::newRow("groq") << "groq" << "/" << "groq";
        QTest::newRow("groq translating") << "groq translating" << "/" << "groq";
        QTest::newRow("office server under a prefix") << "office server" << "/asr/" << "office server";
        QTest::newRow("qor cloud under a prefix") << "qor cloud" << "/api" << "qor cloud";
    }

    void uploadTargetIsTheRequestSent()
    {
        QFETCH(QString, client);
        QFETCH(QString, basePath);
        QFETCH(QString, provider);

        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        const auto transcriber = makeClient(client, true, basePath);
        QVERIFY(test::runBatch(*transcriber, wav, BatchCaller::thisThread).outcome.hasValue());
        QCOMPARE(server().requestCount(), 1);
        QCOMPARE(transcriber->uploadTarget(), provider + " POST " + QString::fromUtf8(server().requests().value(0).path));
    }

    // Off the main thread a completion may itself wait on a blocking send, as the clean-up after
    // a take does (on the network thread that send would fail at once).
    void completionMayWaitOnABlockingSend()
    {
        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        const auto transcriber = makeClient(QStringLiteral("groq"), true);
        HttpRequest request;
        request.url = server().url(QStringLiteral("/after"));
        std::promise<std::pair<bool, HttpResult>> next; // the upload's success, then the send's result
        std::thread([&] {
            transcriber->transcribe(wav, [&](Result<QString, TranscriptionError> outcome) {
                next.set_value({outcome.hasValue(), http().send(request)});
            });
        }).join();

        auto future = next.get_future();
        QCOMPARE(future.wait_for(10s), std::future_status::ready);
        const auto [uploaded, result] = future.get();
        QVERIFY(uploaded);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QCOMPARE(result.value().status, 200);
        QCOMPARE(server().requests().value(1).path, QByteArray("/after"));
    }
};

QTEST_GUILESS_MAIN(UploadClientTest)
#include "UploadClientTest.moc"
