/*
 * Tests the office-server batch transcription client against a local scripted HTTP server.
 * upload() builds a client from an OfficeServerConfig, the fixture's network access and a timeout,
 * then runs one batch over fixed WAV bytes. configFor() supplies a base URL, the token the fixture
 * knows and the language "auto". The tests cover building the upload URL from an untidy base, the
 * multipart body with its fixed field order, reply decoding that fails with either a BatchError or
 * a JsonDecodingError, the shared failure-status and transport rows, and settings that are refused
 * before anything is sent.
 */
#include "Providers/OfficeServer/OfficeServerBatchClient.h"
#include "Support/JsonDecodingError.h"
#include "testlib/BatchRun.h"
#include "testlib/UploadClientFixture.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using BatchError = OfficeServerBatchClient::BatchError;
using Kind = BatchError::Kind;
using test::ScriptedReply;

// Registering these types lets them serve as test data columns. OfficeServerConfig is included so
// it can be a column or fetched value.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(BatchError)
Q_DECLARE_METATYPE(OfficeServerConfig)

namespace {

// The fixed upload bytes. The first log line reports their size as wavBytes, and formFileAndEnd
// places them in the expected body.
const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVE", 12) + QByteArray(40, '\x05');

// Builds a config whose token defaults to the one the fixture is constructed with. The language is
// "auto", and every other field keeps the OfficeServerConfig defaults.
OfficeServerConfig configFor(const QString &baseURL, const QString &token = QStringLiteral("office-secret-9"))
{
    OfficeServerConfig config;
    config.baseURL = baseURL;
    config.token = token;
    config.language = QStringLiteral("auto");
    return config;
}

} // namespace

class OfficeServerBatchClientTest : public test::UploadClientFixture {
    Q_OBJECT

public:
    // The label begins every expected log line, and the token matches configFor's default.
    OfficeServerBatchClientTest()
        : UploadClientFixture(QStringLiteral("office server"), QStringLiteral("office-secret-9"))
    {
    }

private:
    // Makes a new client on each call, so two calls send two separate requests.
    test::BatchRun upload(const OfficeServerConfig &config, std::chrono::milliseconds timeout = 5s)
    {
        OfficeServerBatchClient client(config, http(), timeout);
        return test::runBatch(client, wav);
    }

private slots:
    // The upload byte for byte: the base trimmed and stripped of its slashes gets "transcribe",
    // the bearer token, a fresh boundary, then language, initial_prompt (also when empty),
    // translate and the file.
    void request_data()
    {
        // Text appended after the server's root URL, letting each row shape the path and its
        // trailing clutter.
        QTest::addColumn<QString>("baseSuffix"); // after http://127.0.0.1:<port>
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("keyterms");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("languagePart");
        QTest::addColumn<QByteArray>("promptPart");

        // Trailing spaces and both slashes are stripped before "transcribe" is appended, so
        // "/office//  " becomes "/office/transcribe".
        QTest::newRow("spaces and two trailing slashes") << "/office//  " << "de" << QStringList() << false
                                                         << QByteArray("/office/transcribe") << QByteArray("de")
                                                         << QByteArray();
        // With no path and the language "auto", the upload goes to "/transcribe" and sends "auto"
        // as the language.
        QTest::newRow("no path, auto") << "" << "auto" << QStringList() << false << QByteArray("/transcribe")
                                       << QByteArray("auto") << QByteArray();
        // A lone "/" leaves no path. An empty language is sent as "auto", and translate is sent as
        // "true".
        QTest::newRow("empty language is auto, translate") << "/" << "" << QStringList() << true
                                                           << QByteArray("/transcribe") << QByteArray("auto")
                                                           << QByteArray();
        // Key terms are joined with ", " into initial_prompt. With no key terms that field is
        // still sent, but empty.
        QTest::newRow("key terms joined") << "" << "en" << QStringList{"Murvane", "Kubernetes"} << false
                                          << QByteArray("/transcribe") << QByteArray("en")
                                          << QByteArray("Murvane, Kubernetes");
    }

    void request()
    {
        QFETCH(QString, baseSuffix);
        QFETCH(QString, language);
        QFETCH(QStringList, keyterms);
        QFETCH(bool, translate);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, languagePart);
        QFETCH(QByteArray, promptPart);

        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        // The " \n" prefix means trimming of leading whitespace is exercised in every row.
        OfficeServerConfig config = configFor(QStringLiteral(" \n") + server().url(QString()).toString() + baseSuffix);
        config.language = language;
        config.keyterms = keyterms;
        config.translate = translate;
        const test::BatchRun run = upload(config);
        QVERIFY(run.outcome);
        QCOMPARE(run.outcome.value(), QStringLiteral("ok"));

        QCOMPARE(server().requestCount(), 1);
        const test::RecordedRequest request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, path);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer office-secret-9"));
        const QByteArray boundary = boundaryOf(request);
        QVERIFY2(!boundary.isEmpty(), request.header("Content-Type").constData());
        // The fields go in a fixed order: language, initial_prompt (sent even when empty),
        // translate as "true" or "false", then the file part.
        const QByteArray expected = formField(boundary, "language", languagePart)
            + formField(boundary, "initial_prompt", promptPart)
            + formField(boundary, "translate", translate ? "true" : "false") + formFileAndEnd(boundary, wav);
        QCOMPARE(request.body, expected);

        // Exactly two log lines are expected. The bodyLen of 13 is the length of {"text":"ok"}: 1
        // + 6 + 1 + 4 + 1 characters.
        QCOMPARE(logLines(), (QStringList{
                                 QStringLiteral("office server batch POST %1 wavBytes=%2")
                                     .arg(server().url(QString::fromUtf8(path)).toString())
                                     .arg(wav.size()),
                                 QStringLiteral("office server HTTP status=200 bodyLen=13"),
                             }));
    }

    // Identical configs must still produce different Content-Type headers, because each request
    // gets its own boundary.
    void everyRequestHasItsOwnBoundary()
    {
        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        const OfficeServerConfig config = configFor(server().url().toString());
        QVERIFY(upload(config).outcome);
        QVERIFY(upload(config).outcome);
        const auto requests = server().requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].header("Content-Type") != requests[1].header("Content-Type"));
    }

    // How each reply ends the upload; the status line is always the second log line.
    void replies_data()
    {
        // An error of either kind is signalled by one of two columns: a BatchError, or a
        // JsonDecodingError description.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<BatchError>>("error");
        QTest::addColumn<QString>("decodingError"); // a JsonDecodingError's description, if one is expected
        QTest::addColumn<QString>("logLine");       // the line after the status line, if any

        const std::optional<BatchError> none;

        // Surrounding blanks are trimmed, and an accompanying "language" string is accepted.
        QTest::newRow("padded text") << ScriptedReply::json("{\"text\":\" hello world \\n\",\"language\":\"en\"}")
                                     << "hello world" << none << "" << "";
        // A missing text or a null text is not an error: the upload succeeds with empty text.
        QTest::newRow("language only") << ScriptedReply::json("{\"language\":\"en\"}") << "" << none << "" << "";
        QTest::newRow("null text") << ScriptedReply::json("{\"text\":null,\"language\":null}") << "" << none << ""
                                   << "";
        // An empty body is a BatchError decode failure, not a JsonDecodingError, and it adds no
        // line after the status line.
        QTest::newRow("no body") << ScriptedReply::json("") << "" << std::optional(BatchError::of(Kind::decode)) << ""
                                 << "";
        // A "text" value of the wrong type yields a JsonDecodingError. Its description is logged,
        // and the body is shown as <private>.
        QTest::newRow("text not a string") << ScriptedReply::json("{\"text\":[\"a\"]}") << "" << none
                                           << "\"text\" is not a string"
                                           << "office server decode error: \"text\" is not a string body: <private>";
        // "language" is type-checked as well, so a numeric value fails even when "text" is usable.
        QTest::newRow("language not a string") << ScriptedReply::json("{\"text\":\"a\",\"language\":1}") << "" << none
                                               << "\"language\" is not a string"
                                               << "office server decode error: \"language\" is not a string body: <private>";
        // The top level must be a JSON object; an array fails.
        QTest::newRow("an array") << ScriptedReply::json("[]") << "" << none << "reply is not a JSON object"
                                  << "office server decode error: reply is not a JSON object body: <private>";
        // A 2xx body may hold dictated text: the journal shows none of it (the private log file
        // keeps a preview).
        QTest::newRow("not JSON") << ScriptedReply::text(QByteArray(50, 'z')) << "" << none
                                  << "reply is not JSON (illegal value)"
                                  << "office server decode error: reply is not JSON (illegal value) body: <private>";
    }

    void replies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, text);
        QFETCH(std::optional<BatchError>, error);
        QFETCH(QString, decodingError);
        QFETCH(QString, logLine);

        server().setResponse(reply);
        const test::BatchRun run = upload(configFor(server().url().toString()));
        // Three outcomes are possible: the expected BatchError, otherwise the JsonDecodingError
        // when a description is given, otherwise success with the text.
        if (error) {
            QVERIFY(!run.outcome);
            const BatchError *actual = run.outcome.error().as<BatchError>();
            QVERIFY2(actual, qPrintable(run.outcome.error().localizedDescription()));
            QCOMPARE(*actual, *error);
        } else if (!decodingError.isEmpty()) {
            QVERIFY(!run.outcome);
            // If the error is some other type, as<> yields null and the message shows that error's
            // description.
            const JsonDecodingError *actual = run.outcome.error().as<JsonDecodingError>();
            QVERIFY2(actual, qPrintable(run.outcome.error().localizedDescription()));
            QCOMPARE(actual->description, decodingError);
        } else {
            QVERIFY(run.outcome);
            QCOMPARE(run.outcome.value(), text);
        }
        checkAnswerLog(reply, logLine);
    }

    // The statuses every upload client fails on.
    void failureStatuses_data() { addFailureStatusRows(); }

    void failureStatuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, loggedBody);
        server().setResponse(reply);
        // The shared rows from the fixture, run against the local server with the default token.
        checkFailureStatus<BatchError>(upload(configFor(server().url().toString())).outcome, reply, loggedBody);
    }

    // Unusable settings: nothing is sent.
    void failsBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("logLine");

        // Three of the four rows share this line, because a missing URL and a missing token abort
        // the same way.
        const QString missing = QStringLiteral("office server batch aborted: missing URL/token");
        QTest::newRow("empty base") << "" << "t" << missing;
        // Trimming blanks and slashes leaves nothing, so the base counts as missing.
        QTest::newRow("only slashes and spaces") << " // " << "t" << missing;
        // The base is plain http to a private address, but the empty token alone is enough to
        // abort.
        QTest::newRow("empty token") << "http://192.168.1.20:8723" << "" << missing;
        // A public host over plain http is refused with its host named, even though the token is
        // present.
        QTest::newRow("plain http to a public host")
            << "http://office.example.com:8723" << "t"
            << "office server batch aborted: base URL refused: plain http to host office.example.com";
    }

    void failsBeforeAnyRequest()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, token);
        QFETCH(QString, logLine);

        const test::BatchRun run = upload(configFor(baseURL, token));
        QVERIFY(!run.outcome);
        // Every row reports the missingConfig kind, including the refused public host.
        QCOMPARE(*run.outcome.error().as<BatchError>(), BatchError::of(Kind::missingConfig));
        QCOMPARE(server().requestCount(), 0);
        // The abort line is the only log line, and no request reaches the server.
        QCOMPARE(logLines().size(), 1);
        QVERIFY2(logLines().first().startsWith(logLine), qPrintable(logLines().first()));
    }

    // A transport problem reaches the caller unchanged.
    void transportFailures_data() { addTransportFailureRows(); }

    void transportFailures()
    {
        QFETCH(test::TransportFailure, failure);
        const QUrl base = arrangeTransportFailure(failure);
        // The failing base URL goes into the config, and transportTimeout replaces the default.
        checkTransportFailure(upload(configFor(base.toString()), transportTimeout).outcome, failure);
    }
};

// A GUI-less main: the test runs without any GUI, using the fixture's network access.
QTEST_GUILESS_MAIN(OfficeServerBatchClientTest)
#include "OfficeServerBatchClientTest.moc"
