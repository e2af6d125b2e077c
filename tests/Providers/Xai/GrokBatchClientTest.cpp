#include "Network/HttpClient.h"
#include "Support/Log.h"
#include "Providers/Xai/GrokBatchClient.h"
#include "Providers/Xai/GrokBatchResponse.h"
#include "Providers/Xai/GrokRealtimeEvent.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <future>

using namespace murvane;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::ScriptedReply;
using BatchError = GrokBatchClient::BatchError;

Q_DECLARE_METATYPE(std::optional<GrokRealtimeEvent>)

namespace {

using Outcome = Result<QString, TranscriptionError>;

const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray("\r\n--\x00\xff", 6);

QByteArray field(const QByteArray &boundary, const QByteArray &name, const QByteArray &value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

QByteArray filePart(const QByteArray &boundary)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
           "Content-Type: audio/wav\r\n\r\n" + wav + "\r\n--" + boundary + "--\r\n";
}

GrokRealtimeEvent eventOf(const QString &type)
{
    GrokRealtimeEvent decoded;
    decoded.type = type;
    return decoded;
}

} // namespace

class GrokBatchClientTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<FakeHttpServer> m_server;

    QStringList logLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("stt")))
            lines.append(entry.message);
        return lines;
    }

    // One upload against the fake; the completion must come exactly once.
    Outcome upload(const QString &apiKey, const QString &language, const QUrl &base)
    {
        GrokBatchClient client(apiKey, language, *m_http, base, 5s);
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        client.transcribe(wav, [promise, calls](Outcome outcome) {
            if (++*calls == 1)
                promise->set_value(std::move(outcome));
            else
                qFatal("completion called twice");
        });
        auto future = promise->get_future();
        if (future.wait_for(10s) != std::future_status::ready)
            qFatal("the upload never completed");
        return future.get();
    }

    Outcome upload() { return upload(QStringLiteral("xai-secret-key"), QStringLiteral("auto"), m_server->url()); }

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        m_log->clear();
        m_http = std::make_unique<HttpClient>();
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->listen());
    }

    void cleanup()
    {
        m_server.reset();
        m_http.reset();
    }

    void endpoint() { QCOMPARE(GrokBatchClient::endpoint().toString(), QStringLiteral("https://api.x.ai/v1/stt")); }

    void multipartBody_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("languageField");

        QTest::newRow("auto") << "auto" << QByteArray();
        QTest::newRow("blank") << " \n" << QByteArray();
        QTest::newRow("de padded") << " de " << field("B-1", "language", "de");
        QTest::newRow("Auto is a language") << "Auto" << field("B-1", "language", "Auto");
    }

    void multipartBody()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, languageField);
        QCOMPARE(GrokBatchClient::makeMultipartBody(QStringLiteral("B-1"), wav, language),
                 field("B-1", "format", "true") + languageField + filePart("B-1"));
    }

    // The upload byte for byte: bearer key, a fresh boundary per request, format then language then file.
    void request()
    {
        m_server->setResponse(ScriptedReply::json(R"({"text":" Hello. ","language":"en","duration":1.5})"));
        const Outcome outcome = upload(QStringLiteral("xai-secret-key"), QStringLiteral(" fr "), m_server->url());
        QVERIFY(outcome);
        QCOMPARE(outcome.value(), QStringLiteral("Hello."));

        const test::RecordedRequest request = m_server->requests().value(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/stt"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer xai-secret-key"));
        const QRegularExpression contentType(QStringLiteral("^multipart/form-data; boundary=(Boundary-[0-9A-F-]{36})$"));
        const auto match = contentType.match(QString::fromUtf8(request.header("Content-Type")));
        QVERIFY2(match.hasMatch(), request.header("Content-Type").constData());
        const QByteArray boundary = match.captured(1).toUtf8();
        QCOMPARE(request.body, field(boundary, "format", "true") + field(boundary, "language", "fr") + filePart(boundary));

        const QString url = m_server->url("/v1/stt").toString();
        QCOMPARE(logLines(), (QStringList{
                                 QStringLiteral("batch request POST %1 multipartBytes=%2 lang= fr ").arg(url).arg(request.body.size()),
                                 QStringLiteral("batch HTTP status=200 bodyLen=50"),
                             }));

        QVERIFY(upload());
        QVERIFY(m_server->requests().value(1).header("Content-Type") != request.header("Content-Type"));
    }

    // Replies and statuses as the client reports them: the text, or the error's description.
    void replies_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        QTest::newRow("trimmed text, other members ignored")
            << ScriptedReply::json(R"({"text":"  Hello.\n","language":"en","duration":2,"extra":[1]})") << "Hello." << "";
        QTest::newRow("empty text is a success") << ScriptedReply::json(R"({"text":""})") << "" << "";
        QTest::newRow("words without timings")
            << ScriptedReply::json(R"({"text":"a b","words":[{"text":"a"},{"text":"b","start":null,"end":0.5}]})")
            << "a b" << "";
        QTest::newRow("null optionals") << ScriptedReply::json(R"({"text":"x","language":null,"words":null})") << "x" << "";
        QTest::newRow("words not a list") << ScriptedReply::json(R"({"text":"a","words":{"text":"a"}})") << "" << "decode";
        QTest::newRow("a word without text") << ScriptedReply::json(R"({"text":"a","words":[{"start":1}]})") << "" << "decode";
        QTest::newRow("duration a string") << ScriptedReply::json(R"({"text":"a","duration":"2"})") << "" << "decode";
        QTest::newRow("text missing") << ScriptedReply::json(R"({"language":"en"})") << "" << "decode";
        QTest::newRow("text null") << ScriptedReply::json(R"({"text":null})") << "" << "decode";
        QTest::newRow("empty body") << ScriptedReply::json("") << "" << "decode";
        QTest::newRow("401") << ScriptedReply::json(R"({"error":"bad key"})", 401) << "" << "httpStatus(401)";
        QTest::newRow("500") << ScriptedReply::json(R"({"text":"x"})", 500) << "" << "httpStatus(500)";
    }

    void replies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, text);
        QFETCH(QString, error);

        m_server->setResponse(reply);
        const Outcome outcome = upload();
        if (error.isEmpty()) {
            QVERIFY2(outcome, qPrintable(outcome ? QString() : outcome.error().localizedDescription()));
            QCOMPARE(outcome.value(), text);
        } else {
            QVERIFY(!outcome);
            const BatchError *batchError = outcome.error().as<BatchError>();
            QVERIFY(batchError);
            QCOMPARE(batchError->description(), error);
        }
    }

    void failureBodyThatIsNotUtf8IsLoggedAsSuch()
    {
        m_server->setResponse(ScriptedReply::text("oops \xff\xfe", 500));
        QVERIFY(!upload());
        QVERIFY2(logLines().contains(QStringLiteral("batch non-2xx body: <non-utf8 or empty>")),
                 qPrintable(logLines().join('\n')));
        for (const QString &line : logLines())
            QVERIFY(!line.contains(QLatin1String("xai-secret")));
    }

    void missingKeyFailsBeforeAnyRequest()
    {
        bool completed = false;
        GrokBatchClient client(QString(), QStringLiteral("en"), *m_http, m_server->url());
        client.transcribe(wav, [&](Outcome outcome) {
            completed = true;
            QVERIFY(!outcome);
            QVERIFY(outcome.error().as<BatchError>());
            QCOMPARE(*outcome.error().as<BatchError>(), BatchError::of(BatchError::Kind::missingAPIKey));
        });
        QVERIFY(completed);
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(logLines(), QStringList{"batch aborted: missing API key"});
    }

    void transportErrorPassesUnchanged()
    {
        const Outcome outcome = upload(QStringLiteral("k"), QStringLiteral("auto"), test::unusedLoopbackUrl());
        QVERIFY(!outcome);
        const HttpFailure *failure = outcome.error().as<HttpFailure>();
        QVERIFY(failure);
        QCOMPARE(toString(failure->kind), toString(HttpFailure::Kind::connection));
        QVERIFY(logLines().last().startsWith(QLatin1String("batch transport error: ")));
    }

    // The streaming events share the decoding rules: "type" required, optional members may be
    // null, a member of the wrong type spoils the event.
    void realtimeEventDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<GrokRealtimeEvent>>("expected");

        GrokRealtimeEvent partial = eventOf(QStringLiteral("transcript.partial"));
        partial.text = QStringLiteral("hi");
        partial.start = 1.5;
        partial.isFinal = true;
        partial.speechFinal = false;
        partial.duration = 2;
        QTest::newRow("full partial")
            << QByteArray(R"({"type":"transcript.partial","text":"hi","start":1.5,"is_final":true,"speech_final":false,"duration":2,"x":{}})")
            << std::optional(partial);
        GrokRealtimeEvent nullFinal = eventOf(QStringLiteral("transcript.partial"));
        nullFinal.text = QStringLiteral("hi");
        QTest::newRow("is_final null") << QByteArray(R"({"type":"transcript.partial","text":"hi","is_final":null})")
                                       << std::optional(nullFinal);
        GrokRealtimeEvent error = eventOf(QStringLiteral("error"));
        error.message = QStringLiteral("quota");
        QTest::newRow("error") << QByteArray(R"({"type":"error","message":"quota"})") << std::optional(error);
        QTest::newRow("no type") << QByteArray(R"({"text":"hi"})") << std::optional<GrokRealtimeEvent>();
        QTest::newRow("type not a string") << QByteArray(R"({"type":3})") << std::optional<GrokRealtimeEvent>();
        QTest::newRow("start a string") << QByteArray(R"({"type":"transcript.partial","start":"1.0"})")
                                        << std::optional<GrokRealtimeEvent>();
        QTest::newRow("is_final a number") << QByteArray(R"({"type":"transcript.partial","is_final":1})")
                                           << std::optional<GrokRealtimeEvent>();
        QTest::newRow("not JSON") << QByteArray("\x01\x02") << std::optional<GrokRealtimeEvent>();
    }

    void realtimeEventDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<GrokRealtimeEvent>, expected);
        const Result<GrokRealtimeEvent, QString> decoded = GrokRealtimeEvent::decode(json);
        QCOMPARE(decoded.hasValue(), expected.has_value());
        if (expected)
            QVERIFY(decoded.value() == *expected);
    }
};

QTEST_GUILESS_MAIN(GrokBatchClientTest)
#include "GrokBatchClientTest.moc"
