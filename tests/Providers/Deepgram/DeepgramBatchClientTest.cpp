/*
 * Runs the batch client against a local scripted HTTP server from the upload-client fixture. Each
 * test scripts a reply, uploads one small WAV body through the upload() helper, then checks the
 * outcome, the recorded request and the log lines. requestURL checks the query built from the
 * optional language directly, with no server involved. The fixture's shared rows and checks cover
 * failure statuses and transport failures, so this file adds only the rows specific to this
 * client.
 */
#include "Providers/Deepgram/DeepgramBatchClient.h"
#include "testlib/BatchRun.h"
#include "testlib/UploadClientFixture.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;
using BatchError = DeepgramBatchClient::BatchError;

// Registers std::optional<QString> with Qt's meta-type system so it can serve as a QTest data
// column in requestURL_data.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The two pieces are 16 + 6 = 22 bytes, the count the request log line reports as wavBytes=22; the
// explicit lengths keep the embedded zero bytes that a C-string constructor would stop at.
const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray("\x00\x01\xff\x7f\r\n", 6);

// The argument is spliced in as a raw JSON value, so callers pass a quoted string literal, or a
// bare value such as 7 to produce a type mismatch.
QByteArray transcriptReply(const QByteArray &transcript)
{
    return R"({"results":{"channels":[{"alternatives":[{"transcript":)" + transcript + "}]}]}}";
}

} // namespace

class DeepgramBatchClientTest : public test::UploadClientFixture {
    Q_OBJECT

public:
    // The first argument is the prefix every expected log line starts with, and the key matches
    // the one the default upload() uses.
    DeepgramBatchClientTest()
        : UploadClientFixture(QStringLiteral("deepgram batch"), QStringLiteral("dg-secret-key"))
    {
    }

private:
    // Builds a fresh client on every call, so one test can upload several times against the same
    // server and the second request shows up as requests().value(1).
    test::BatchRun upload(const QString &apiKey, const std::optional<QString> &language, const QUrl &base,
                          std::chrono::milliseconds timeout = 5s)
    {
        DeepgramBatchClient client(apiKey, language, http(), base, timeout);
        return test::runBatch(client, wav);
    }

    // The common case: the valid key, no language (so detection is requested), the local server as
    // base and the 5 s timeout.
    Outcome upload() { return upload(QStringLiteral("dg-secret-key"), std::nullopt, server().url()).outcome; }

private slots:
    void requestURL_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QString>("url");

        // Every expected URL starts with this fixed part; only the language parameter is added
        // after it.
        const QString plain = QStringLiteral("https://api.deepgram.com/v1/listen?model=nova-3&smart_format=true");
        // Deepgram assumes English without a language: "auto" asks it to detect one.
        const QString detect = plain + "&detect_language=true";
        QTest::newRow("absent") << std::optional<QString>() << detect;
        QTest::newRow("empty") << std::optional<QString>(QString()) << detect;
        // Whitespace-only input counts as no language, so the value is trimmed before the check.
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \n ")) << detect;
        QTest::newRow("auto") << std::optional<QString>(QStringLiteral("auto")) << detect;
        QTest::newRow("de padded") << std::optional<QString>(QStringLiteral(" de\n")) << plain + "&language=de";
        // Only the exact lowercase "auto" requests detection; any other spelling is sent unchanged
        // as a language.
        QTest::newRow("Auto is a language") << std::optional<QString>(QStringLiteral("Auto")) << plain + "&language=Auto";
    }

    void requestURL()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(QString, url);
        // Comparing the FullyEncoded text checks the exact query bytes, including parameter order.
        QCOMPARE(DeepgramBatchClient::requestURL(language).toString(QUrl::FullyEncoded), url);
    }

    // The upload byte for byte: the raw WAV as the body, the key as a Token, the language last.
    void request()
    {
        // The transcript has padding and an escaped newline; the outcome check shows the client
        // trims both away.
        server().setResponse(ScriptedReply::json(transcriptReply(R"("  hello there \n")")));
        const Outcome outcome = upload(QStringLiteral("dg-secret-key"), QStringLiteral(" de "), server().url()).outcome;
        QVERIFY(outcome);
        QCOMPARE(outcome.value(), QStringLiteral("hello there"));

        QCOMPARE(server().requestCount(), 1);
        const test::RecordedRequest request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // Only the host differs from the real endpoint; the " de " argument arrives trimmed as the
        // last parameter.
        QCOMPARE(request.target, QByteArray("/v1/listen?model=nova-3&smart_format=true&language=de"));
        QCOMPARE(request.header("Authorization"), QByteArray("Token dg-secret-key"));
        QCOMPARE(request.header("Content-Type"), QByteArray("audio/wav"));
        QCOMPARE(request.body, wav);

        const QString url = server().url("/v1/listen?model=nova-3&smart_format=true&language=de").toString();
        QCOMPARE(logLines(), (QStringList{
                                 "deepgram batch POST " + url + " wavBytes=22",
                                 QStringLiteral("deepgram batch HTTP status=200 bodyLen=%1")
                                     .arg(transcriptReply(R"("  hello there \n")").size()),
                             }));

        // "auto" reaches Deepgram as a request to detect the language.
        QVERIFY(upload(QStringLiteral("dg-secret-key"), QStringLiteral("auto"), server().url()).outcome);
        // value(1) yields an empty request rather than asserting, so a missing second upload fails
        // as a mismatch instead of crashing.
        QCOMPARE(server().requests().value(1).target,
                 QByteArray("/v1/listen?model=nova-3&smart_format=true&detect_language=true"));
    }

    // Replies and statuses as the client reports them: the text, or the error's description.
    void replies_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        // An empty error column marks a row where success is expected.
        QTest::newRow("trimmed transcript") << ScriptedReply::json(transcriptReply(R"(" Hi. ")")) << "Hi." << "";
        // Missing keys decode as an empty success; only a wrong JSON type or an unparsable body is
        // a decode error.
        QTest::newRow("empty object: empty success") << ScriptedReply::json("{}") << "" << "";
        QTest::newRow("nulls everywhere: empty success")
            << ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":null}]}]},"metadata":1})")
            << "" << "";
        QTest::newRow("no channels") << ScriptedReply::json(R"({"results":{"channels":[]}})") << "" << "";
        QTest::newRow("no alternatives") << ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[]}]}})")
                                         << "" << "";
        // Only the first alternative of the first channel is read, so "two" and "three" are
        // ignored.
        QTest::newRow("only the first channel and alternative")
            << ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":"one"},{"transcript":"two"}]},)"
                                   R"({"alternatives":[{"transcript":"three"}]}]}})")
            << "one" << "";
        // A 2xx status other than 200 is still accepted.
        QTest::newRow("202 counts as success") << ScriptedReply::json(transcriptReply(R"("ok")"), 202) << "ok" << "";
        QTest::newRow("wrong type") << ScriptedReply::json(R"({"results":{"channels":"x"}})") << "" << "decode";
        // A number where a string belongs is a decode error, whereas a null transcript is an empty
        // success.
        QTest::newRow("transcript a number") << ScriptedReply::json(transcriptReply("7")) << "" << "decode";
        QTest::newRow("empty body") << ScriptedReply::json("") << "" << "decode";
        QTest::newRow("not JSON") << ScriptedReply::text("hello") << "" << "decode";
        QTest::newRow("a list") << ScriptedReply::json("[]") << "" << "decode";
    }

    void replies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, text);
        QFETCH(QString, error);

        server().setResponse(reply);
        test::verifyReplyOutcome<BatchError>(upload(), text, error);
    }

    // The statuses every upload client fails on, also over a body that holds a transcript.
    void failureStatuses_data()
    {
        // The extra row shows that a 500 fails even when its body holds a valid transcript, and
        // that the body is expected in the log as is.
        addFailureStatusRows();
        QTest::newRow("500 with a transcript") << ScriptedReply::json(transcriptReply(R"("x")"), 500)
                                               << QString::fromUtf8(transcriptReply(R"("x")"));
    }

    void failureStatuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, loggedBody);
        server().setResponse(reply);
        checkFailureStatus<BatchError>(upload(), reply, loggedBody);
    }

    // An empty key fails before any request is sent, and the abort line is the only log output.
    void missingKeyFailsBeforeAnyRequest()
    {
        const Outcome outcome = upload(QString(), QStringLiteral("de"), server().url()).outcome;
        QVERIFY(!outcome);
        QVERIFY(outcome.error().as<BatchError>());
        QCOMPARE(*outcome.error().as<BatchError>(), BatchError::of(BatchError::Kind::missingAPIKey));
        QCOMPARE(server().requestCount(), 0);
        QCOMPARE(logLines(), QStringList{"deepgram batch aborted: missing API key"});
    }

    // A transport failure reaches the caller unchanged, so the user text can say "no connection".
    void transportFailures_data() { addTransportFailureRows(); }

    void transportFailures()
    {
        QFETCH(test::TransportFailure, failure);
        // The returned base URL is set up to fail in the given way; the upload uses the fixture's
        // transportTimeout instead of the 5 s default.
        const QUrl base = arrangeTransportFailure(failure);
        checkTransportFailure(upload(QStringLiteral("dg-secret-key"), std::nullopt, base, transportTimeout).outcome,
                              failure);
    }
};

// Runs the tests under a QCoreApplication without a GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(DeepgramBatchClientTest)
#include "DeepgramBatchClientTest.moc"
