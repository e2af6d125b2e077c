/*
 * Covers the batch upload client for the speech-to-text service. It tests the endpoint, the
 * multipart body the client builds, and the request it sends to a scripted local server. It also
 * tests how the client reports replies, failure statuses, a missing key and transport failures,
 * and how streaming events that share its JSON rules are decoded. The shared upload-client fixture
 * provides the HTTP client, the server, and the helpers that check failures and log lines. Each
 * upload builds a new client over that HTTP client and returns only the outcome of one batch run.
 */
#include "Providers/Xai/GrokBatchClient.h"
#include "Providers/Xai/GrokBatchResponse.h"
#include "Providers/Xai/GrokRealtimeEvent.h"
#include "testlib/BatchRun.h"
#include "testlib/UploadClientFixture.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;
using BatchError = GrokBatchClient::BatchError;

// Registers the optional event so it can serve as a column type in the decoding test.
Q_DECLARE_METATYPE(std::optional<GrokRealtimeEvent>)

namespace {

// The file bytes are copied into the body unchanged, so the expected body is built from this same
// array.
const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray("\r\n--\x00\xff", 6);

GrokRealtimeEvent eventOf(const QString &type)
{
    // Only the type is set and every other member stays unset, so equality also checks that
    // members absent from the JSON decode as absent.
    GrokRealtimeEvent decoded;
    decoded.type = type;
    return decoded;
}

} // namespace

class GrokBatchClientTest : public test::UploadClientFixture {
    Q_OBJECT

public:
    GrokBatchClientTest() : UploadClientFixture(QStringLiteral("batch"), QStringLiteral("xai-secret-key")) {}

private:
    Outcome upload(const QString &apiKey, const QString &language, const QUrl &base,
                   std::chrono::milliseconds timeout = 5s)
    {
        // The 5-second default timeout is replaced only in the transport-failure test.
        GrokBatchClient client(apiKey, language, http(), base, timeout);
        return test::runBatch(client, wav).outcome;
    }

    // Uses the same key given to the fixture, the language "auto", and the server's own URL as the
    // base.
    Outcome upload() { return upload(QStringLiteral("xai-secret-key"), QStringLiteral("auto"), server().url()); }

private slots:
    void endpoint() { QCOMPARE(GrokBatchClient::endpoint().toString(), QStringLiteral("https://api.x.ai/v1/stt")); }

    void multipartBody_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("languageField");

        // xAI refuses "format" without a language: both or neither.
        const QByteArray format = formField("B-1", "format", "true");
        // Only lowercase "auto" and blank text leave out both fields; any other value is trimmed
        // and sent together with format.
        QTest::newRow("auto") << "auto" << QByteArray();
        QTest::newRow("blank") << " \n" << QByteArray();
        QTest::newRow("de padded") << " de " << format + formField("B-1", "language", "de");
        QTest::newRow("Auto is a language") << "Auto" << format + formField("B-1", "language", "Auto");
        // The language code "tl" is sent as "fil".
        QTest::newRow("Filipino is fil for xAI") << "tl" << format + formField("B-1", "language", "fil");
    }

    void multipartBody()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, languageField);
        // A fixed boundary makes the body comparable byte for byte with the expected fields.
        QCOMPARE(GrokBatchClient::makeMultipartBody(QStringLiteral("B-1"), wav, language),
                 languageField + formFileAndEnd("B-1", wav));
    }

    // The upload byte for byte: bearer key, a fresh boundary per request, format then language then file.
    void request()
    {
        server().setResponse(ScriptedReply::json(R"({"text":" Hello. ","language":"en","duration":1.5})"));
        // The language is padded here; the body below carries it trimmed.
        const Outcome outcome = upload(QStringLiteral("xai-secret-key"), QStringLiteral(" fr "), server().url());
        QVERIFY(outcome);
        // The reply's text " Hello. " comes back trimmed, and its other members are ignored.
        QCOMPARE(outcome.value(), QStringLiteral("Hello."));

        const test::RecordedRequest request = server().requests().value(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/stt"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer xai-secret-key"));
        // The boundary is read from the request's Content-Type header, and that header is printed
        // if no boundary is found.
        const QByteArray boundary = boundaryOf(request);
        QVERIFY2(!boundary.isEmpty(), request.header("Content-Type").constData());
        QCOMPARE(request.body, formField(boundary, "format", "true") + formField(boundary, "language", "fr")
                                   + formFileAndEnd(boundary, wav));

        const QString url = server().url("/v1/stt").toString();
        QCOMPARE(logLines(), (QStringList{
                                 QStringLiteral("batch request POST %1 multipartBytes=%2 lang= fr ").arg(url).arg(request.body.size()),
                                 QStringLiteral("batch HTTP status=200 bodyLen=50"),
                             }));

        // "auto": neither language nor format (xAI refuses format without a language).
        QVERIFY(upload());
        const test::RecordedRequest automatic = server().requests().value(1);
        // A different Content-Type means a different boundary, so each request gets its own.
        QVERIFY(automatic.header("Content-Type") != request.header("Content-Type"));
        QCOMPARE(automatic.body, formFileAndEnd(boundaryOf(automatic), wav));
    }

    // Replies and statuses as the client reports them: the text, or the error's description.
    void replies_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        QTest::newRow("trimmed text, other members ignored")
            << ScriptedReply::json(R"({"text":"  Hello.\n","language":"en","duration":2,"extra":[1]})") << "Hello." << "";
        // An empty text is a success with empty output, not a decode error.
        QTest::newRow("empty text is a success") << ScriptedReply::json(R"({"text":""})") << "" << "";
        QTest::newRow("words without timings")
            << ScriptedReply::json(R"({"text":"a b","words":[{"text":"a"},{"text":"b","start":null,"end":0.5}]})")
            << "a b" << "";
        QTest::newRow("null optionals") << ScriptedReply::json(R"({"text":"x","language":null,"words":null})") << "x" << "";
        // Rows naming an error expect the decode kind; a member of the wrong type fails the whole
        // reply even when the text itself is valid.
        QTest::newRow("words not a list") << ScriptedReply::json(R"({"text":"a","words":{"text":"a"}})") << "" << "decode";
        QTest::newRow("a word without text") << ScriptedReply::json(R"({"text":"a","words":[{"start":1}]})") << "" << "decode";
        QTest::newRow("duration a string") << ScriptedReply::json(R"({"text":"a","duration":"2"})") << "" << "decode";
        QTest::newRow("text missing") << ScriptedReply::json(R"({"language":"en"})") << "" << "decode";
        QTest::newRow("text null") << ScriptedReply::json(R"({"text":null})") << "" << "decode";
        // An empty body also fails as a decode error.
        QTest::newRow("empty body") << ScriptedReply::json("") << "" << "decode";
    }

    void replies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, text);
        QFETCH(QString, error);

        server().setResponse(reply);
        test::verifyReplyOutcome<BatchError>(upload(), text, error);
    }

    // The statuses every upload client fails on, also over a body that holds a text.
    void failureStatuses_data()
    {
        addFailureStatusRows();
        // A failure status wins over a body that decodes to a valid text, and the body is logged
        // as it was sent.
        QTest::newRow("500 with a text") << ScriptedReply::json(R"({"text":"x"})", 500) << R"({"text":"x"})";
    }

    void failureStatuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, loggedBody);
        server().setResponse(reply);
        checkFailureStatus<BatchError>(upload(), reply, loggedBody);
    }

    void missingKeyFailsBeforeAnyRequest()
    {
        const Outcome outcome = upload(QString(), QStringLiteral("en"), server().url());
        QVERIFY(!outcome);
        QVERIFY(outcome.error().as<BatchError>());
        QCOMPARE(*outcome.error().as<BatchError>(), BatchError::of(BatchError::Kind::missingAPIKey));
        // The missing key is caught before the server is contacted.
        QCOMPARE(server().requestCount(), 0);
        QCOMPARE(logLines(), QStringList{"batch aborted: missing API key"});
    }

    void transportFailures_data() { addTransportFailureRows(); }

    void transportFailures()
    {
        QFETCH(test::TransportFailure, failure);
        const QUrl base = arrangeTransportFailure(failure);
        // The shorter transport timeout replaces the 5-second default so that timeout rows end
        // quickly.
        checkTransportFailure(upload(QStringLiteral("xai-secret-key"), QStringLiteral("auto"), base, transportTimeout),
                              failure);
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
        // A null is_final leaves the member unset, exactly as if it were absent.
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
        // Decoding must fail for exactly the rows without an expected event; for the others, every
        // member must match.
        QCOMPARE(decoded.hasValue(), expected.has_value());
        if (expected)
            QVERIFY(decoded.value() == *expected);
    }
};

QTEST_GUILESS_MAIN(GrokBatchClientTest)
#include "GrokBatchClientTest.moc"
