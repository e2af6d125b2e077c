/*
 * Tests the batch transcription upload client against a local scripted HTTP server that the upload
 * fixture supplies. Each test builds a client through upload(), which passes in the fixture's
 * network access, the server URL by default and the chosen settings, then runs one batch over the
 * fixed WAV bytes. The tests then check the outcome, the request the server recorded and the log
 * lines the fixture captured. Each data-driven slot pairs a _data table with a body that fetches
 * every column, and the failure-status and transport-failure rows come from the fixture so they
 * are shared with other upload clients.
 */
#include "Providers/Groq/GroqBatchClient.h"
#include "testlib/BatchRun.h"
#include "testlib/UploadClientFixture.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using BatchError = GroqBatchClient::BatchError;
using Kind = BatchError::Kind;
using test::ScriptedReply;
using Fields = QList<QPair<QByteArray, QByteArray>>;

// Registering these types lets them serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(BatchError)

namespace {

// The fixed upload payload. Its bytes reappear unchanged in each expected multipart body through
// formFileAndEnd, so any change here changes every expected body and the logged multipart size.
const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVE", 12) + QByteArray(32, '\x07');
// The fixture is built with this key. request() compares the Authorization header against it and
// scans every log line for its leading part.
const QString apiKey = QStringLiteral("gsk-secret-123");

// Client settings for one test. upload({}) value-initializes the struct, so tests that don't care
// about form fields get language "en", no translation and no prompt.
struct Settings {
    QString language = QStringLiteral("en");
    bool translate = false;
    std::optional<QString> prompt;
};

} // namespace

class GroqBatchClientTest : public test::UploadClientFixture {
    Q_OBJECT

public:
    // The label is the text every expected log line in this file starts with.
    GroqBatchClientTest() : UploadClientFixture(QStringLiteral("groq batch"), apiKey) {}

private:
    // Builds a fresh client on each call, so repeated calls make separate requests. The base
    // defaults to the local server and the timeout to five seconds. The turbo model name is always
    // passed in, and the translate rows expect the client itself to put a different model on the
    // wire.
    test::BatchRun upload(const Settings &settings, const QString &key = apiKey, std::optional<QUrl> base = {},
                          std::chrono::milliseconds timeout = 5s)
    {
        GroqBatchClient client(key, settings.language, QStringLiteral("whisper-large-v3-turbo"), settings.translate,
                               settings.prompt, http(), base.value_or(server().url()), timeout);
        // runBatch runs the client over wav and returns a BatchRun whose outcome holds either the
        // transcript text or an error.
        return test::runBatch(client, wav);
    }

private slots:
    // Only these two checks see the production endpoints. The other tests point the client at the
    // local server, so they compare just the request path.
    void endpoints()
    {
        QCOMPARE(GroqBatchClient::endpoint().toString(),
                 QStringLiteral("https://api.groq.com/openai/v1/audio/transcriptions"));
        QCOMPARE(GroqBatchClient::translateEndpoint().toString(),
                 QStringLiteral("https://api.groq.com/openai/v1/audio/translations"));
    }

    // The upload byte for byte: endpoint by mode, bearer key, a fresh boundary, the text fields
    // in order (no language when translating; a prompt only when there is one), then the file.
    void request_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<std::optional<QString>>("prompt");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("logMode");

        // The request path every non-translating row expects.
        const QByteArray transcriptions = "/openai/v1/audio/transcriptions";
        const std::optional<QString> noPrompt;
        // Builds a form in the order it must be sent: model, then the fields the row supplies,
        // then temperature "0" and response_format "json". For example,
        // fields({{"language","de"}}) yields model, language, temperature, response_format, and
        // fields({}, "whisper-large-v3") drops the middle and swaps the model.
        const auto fields = [](std::initializer_list<QPair<QByteArray, QByteArray>> middle,
                               const QByteArray &model = "whisper-large-v3-turbo") {
            return Fields{{"model", model}} + Fields(middle) + Fields{{"temperature", "0"}, {"response_format", "json"}};
        };

        // logMode is the tail of the first log line, naming the model and either the language or
        // the translation mode.
        QTest::newRow("transcribe") << "de" << false << noPrompt << transcriptions << fields({{"language", "de"}})
                                    << "model=whisper-large-v3-turbo lang=de";
        // The turbo model has no translation support: translations go to the large model.
        QTest::newRow("translate") << "de" << true << noPrompt << QByteArray("/openai/v1/audio/translations")
                                   << fields({}, "whisper-large-v3") << "model=whisper-large-v3 TRANSLATE→en";
        // Translating from "auto" still sends no language field and logs the same mode as
        // translating from "de".
        QTest::newRow("translate auto") << "auto" << true << noPrompt << QByteArray("/openai/v1/audio/translations")
                                        << fields({}, "whisper-large-v3") << "model=whisper-large-v3 TRANSLATE→en";
        // "auto" is never sent as a language value; the field is left out.
        QTest::newRow("auto lets Whisper detect") << "auto" << false << noPrompt << transcriptions << fields({})
                                                  << "model=whisper-large-v3-turbo lang=auto";
        // An empty language behaves exactly like "auto": no field is sent and the log reads
        // lang=auto.
        QTest::newRow("empty language not sent") << "" << false << noPrompt << transcriptions << fields({})
                                                 << "model=whisper-large-v3-turbo lang=auto";
        QTest::newRow("prompt") << "en" << false << std::optional<QString>(QStringLiteral("Murvane, Kubernetes"))
                                << transcriptions
                                << fields({{"language", "en"}, {"prompt", "Murvane, Kubernetes"}})
                                << "model=whisper-large-v3-turbo lang=en";
        // A prompt that is present but empty is treated as no prompt, and no prompt field appears.
        QTest::newRow("empty prompt not sent") << "en" << false << std::optional<QString>(QString()) << transcriptions
                                               << fields({{"language", "en"}}) << "model=whisper-large-v3-turbo lang=en";
    }

    void request()
    {
        QFETCH(QString, language);
        QFETCH(bool, translate);
        QFETCH(std::optional<QString>, prompt);
        QFETCH(QByteArray, path);
        QFETCH(Fields, fields);
        QFETCH(QString, logMode);

        // Any successful JSON reply is enough here, because this test examines the request rather
        // than the reply.
        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        const test::BatchRun run = upload({language, translate, prompt});
        QVERIFY(run.outcome);

        QCOMPARE(server().requestCount(), 1);
        const test::RecordedRequest request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, path);
        QCOMPARE(request.header("Authorization"), "Bearer " + apiKey.toUtf8());
        // boundaryOf reads the boundary from the Content-Type header. If it comes back empty, the
        // failure message prints that header.
        const QByteArray boundary = boundaryOf(request);
        QVERIFY2(!boundary.isEmpty(), request.header("Content-Type").constData());

        // Builds the expected body from the same helpers, one part per field in row order,
        // followed by the file part and the closing delimiter. Comparing the whole body catches
        // wrong order as well as missing or extra fields.
        QByteArray expected;
        for (const auto &[name, value] : fields)
            expected += formField(boundary, name, value);
        expected += formFileAndEnd(boundary, wav);
        QCOMPARE(request.body, expected);

        // The first log line holds the label, the full local URL of the path, the mode and a
        // multipart byte count that must equal the size of the expected body.
        QCOMPARE(logLines().value(0), QStringLiteral("groq batch POST %1 %2 multipartBytes=%3")
                                          .arg(server().url(QString::fromUtf8(path)).toString(), logMode)
                                          .arg(expected.size()));
        // No log line may contain the key, whatever the row.
        for (const QString &line : logLines())
            QVERIFY(!line.contains(QLatin1String("gsk-secret")));
    }

    // Two uploads with identical settings must differ in Content-Type, which shows that each
    // request gets a fresh boundary.
    void everyRequestHasItsOwnBoundary()
    {
        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        QVERIFY(upload({}).outcome);
        QVERIFY(upload({}).outcome);
        const auto requests = server().requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].header("Content-Type") != requests[1].header("Content-Type"));
    }

    // How each reply ends the upload; the status line is always the second log line. A 2xx body
    // may hold dictated text: the journal shows none of it (the private log file keeps a preview).
    void replies_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<BatchError>>("error");
        QTest::addColumn<QString>("logLine"); // the line after the status line, if any

        const std::optional<BatchError> none;
        // The single error value expected for every reply whose body can't be used.
        const std::optional<BatchError> decode = BatchError::of(Kind::decode);

        // Surrounding blanks and the trailing newline are trimmed, and unknown keys next to "text"
        // are ignored.
        QTest::newRow("padded text") << ScriptedReply::json("{\"text\":\"  word \\n\",\"x_groq\":{}}") << "word" << none
                                     << QString();
        QTest::newRow("empty text") << ScriptedReply::json("{\"text\":\"\"}") << "" << none << QString();
        // A reply that is JSON but lacks a string "text" fails with a decode error, and its logged
        // body is replaced by <private>.
        QTest::newRow("no text") << ScriptedReply::json("{}") << "" << decode
                                 << "groq batch decode error: decode (reply has no string \"text\") body: <private>";
        QTest::newRow("text not a string") << ScriptedReply::json("{\"text\":5}") << "" << decode
                                           << "groq batch decode error: decode (reply has no string \"text\") body: <private>";
        QTest::newRow("not JSON") << ScriptedReply::text("<html>") << "" << decode
                                  << "groq batch decode error: decode (reply is not JSON (illegal value)) body: <private>";
        // An empty body logs "no data" and no body part at all.
        QTest::newRow("no body") << ScriptedReply::json("") << "" << decode << "groq batch decode error: no data";
        // Words stored under a key other than "text" still produce a decode error, and the log
        // hides them like any other body.
        QTest::newRow("unreadable reply holding words") << ScriptedReply::json("{\"transcript\":\"meet at noon\"}")
                                                        << "" << decode
                                                        << "groq batch decode error: decode (reply has no string \"text\") body: <private>";
    }

    void replies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, text);
        QFETCH(std::optional<BatchError>, error);
        QFETCH(QString, logLine);

        server().setResponse(reply);
        const test::BatchRun run = upload({});
        // On the error path the outcome must hold a BatchError specifically. If it holds some
        // other error type, as<> yields null and the message shows that error's description.
        if (error) {
            QVERIFY(!run.outcome);
            const BatchError *actual = run.outcome.error().as<BatchError>();
            QVERIFY2(actual, qPrintable(run.outcome.error().localizedDescription()));
            QCOMPARE(*actual, *error);
        } else {
            QVERIFY(run.outcome);
            QCOMPARE(run.outcome.value(), text);
        }
        // Checks the full log for this reply, including the expected line after the status line.
        checkAnswerLog(reply, logLine);
    }

    // The statuses every upload client fails on.
    void failureStatuses_data() { addFailureStatusRows(); }

    // The rows come from the fixture, and checkFailureStatus is told to expect a BatchError.
    void failureStatuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, loggedBody);
        server().setResponse(reply);
        checkFailureStatus<BatchError>(upload({}).outcome, reply, loggedBody);
    }

    // No key, or an address the key may not travel to in the clear: nothing is sent.
    void failsBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("logLine");

        // An empty base column means the local server is used, so only the missing key can stop
        // the upload.
        QTest::newRow("empty key") << "" << "" << "groq batch aborted: missing API key";
        // A single space passes the key check, so here the abort comes from the plain-http base
        // URL to a non-loopback host.
        QTest::newRow("blank key is a key, but plain http off loopback")
            << " " << "http://api.groq.example" << "groq batch aborted: base URL refused: plain http to host api.groq.example";
    }

    void failsBeforeAnyRequest()
    {
        QFETCH(QString, key);
        QFETCH(QString, base);
        QFETCH(QString, logLine);

        // An empty base column selects the local server URL.
        const test::BatchRun run = upload({}, key, base.isEmpty() ? server().url() : QUrl(base));
        QVERIFY(!run.outcome);
        // Both rows report the missingAPIKey kind, including the row refused for its base URL.
        QCOMPARE(*run.outcome.error().as<BatchError>(), BatchError::of(Kind::missingAPIKey));
        QCOMPARE(server().requestCount(), 0);
        // The abort line must be the only log line, because no request was made.
        QCOMPARE(logLines().size(), 1);
        QVERIFY2(logLines().first().startsWith(logLine), qPrintable(logLines().first()));
    }

    // A transport problem reaches the caller unchanged.
    void transportFailures_data() { addTransportFailureRows(); }

    // arrangeTransportFailure returns a base URL that produces the chosen failure, and the
    // fixture's transportTimeout replaces the five-second default.
    void transportFailures()
    {
        QFETCH(test::TransportFailure, failure);
        const QUrl base = arrangeTransportFailure(failure);
        checkTransportFailure(upload({}, apiKey, base, transportTimeout).outcome, failure);
    }
};

// A GUI-less main: the test runs without any GUI, using the fixture's network access.
QTEST_GUILESS_MAIN(GroqBatchClientTest)
#include "GroqBatchClientTest.moc"
