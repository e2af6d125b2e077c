/*
 * Drives QORCloudBatchClient against a scripted local HTTP server provided by UploadClientFixture.
 * Each test scripts the server's reply, runs one upload of a small fixed WAV through
 * test::runBatch, then inspects the outcome, the recorded request and the captured log lines.
 * upload() builds a fresh client for each call from the fixture's http() and a timeout, so only
 * the server's request record and the log carry over between uploads in one slot. Data rows cover
 * success and error replies, refusals before any request is sent, and the transport failures the
 * fixture supplies.
 */
#include "Providers/Cloud/QORCloudBatchClient.h"
#include "Providers/Cloud/QORCloudError.h"
#include "testlib/BatchRun.h"
#include "testlib/UploadClientFixture.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using Kind = QORCloudError::Kind;
using test::ScriptedReply;

// Registered with QMetaType so these types can serve as QTest data columns.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(QORCloudError)

namespace {

// A 12-byte header plus 32 filler bytes gives 44 bytes, the wavBytes=44 the request log line
// expects.
const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVE", 12) + QByteArray(32, '\x07');

// The default token is the one given to the fixture constructor, and request() checks it never
// shows up in the log.
QORCloudConfig configFor(const QString &baseURL, const QString &token = QStringLiteral("tok-secret-123"))
{
    QORCloudConfig config;
    config.baseURL = baseURL;
    config.token = token;
    return config;
}

} // namespace

class QORCloudBatchClientTest : public test::UploadClientFixture {
    Q_OBJECT

public:
    // Every expected log line starts with the "qor cloud" prefix given here.
    QORCloudBatchClientTest() : UploadClientFixture(QStringLiteral("qor cloud"), QStringLiteral("tok-secret-123")) {}

private:
    // Returns only the outcome of runBatch; the default timeout is 5 s, and transportFailures
    // passes the fixture's transportTimeout instead.
    Outcome upload(const QORCloudConfig &config, std::chrono::milliseconds timeout = 5s)
    {
        QORCloudBatchClient client(config, http(), timeout);
        return test::runBatch(client, wav).outcome;
    }

private slots:
    // The dictate request byte for byte: path under the base's prefix, bearer token, multipart
    // content type with a fresh boundary, the fields in order and the WAV unchanged.
    void request()
    {
        // The padded text with a trailing newline must come back trimmed to "hello".
        const QByteArray reply = "{\"text\":\"  hello \\n\"}";
        server().setResponse(ScriptedReply::json(reply));
        // A base with a path prefix and extra trailing slashes must still yield /api/v1/dictate,
        // so the slashes are collapsed before the path is appended.
        QORCloudConfig config = configFor(server().url("/api/").toString() + "//");
        // The settings below map to the form fields: "EN" becomes "en", a newline inside a term
        // becomes a space, terms are joined by "\n", and the notes are trimmed.
        config.language = QStringLiteral("EN");
        config.cleanupLevel = CleanupLevel::medium;
        config.vocabulary = {QStringLiteral("Murvane"), QStringLiteral("two\nlines")};
        config.tone = AppToneCategory::code;
        config.notes = QStringLiteral(" Prefers British spelling. ");

        const Outcome outcome = upload(config);
        QVERIFY(outcome);
        QCOMPARE(outcome.value(), QStringLiteral("hello"));

        QCOMPARE(server().requestCount(), 1);
        const test::RecordedRequest request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/v1/dictate"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-secret-123"));
        // An empty boundary means Content-Type carried none; the header itself is printed as the
        // failure message.
        const QByteArray boundary = boundaryOf(request);
        QVERIFY2(!boundary.isEmpty(), request.header("Content-Type").constData());
        // Field order is fixed: language, cleanup_level, vocabulary, tone, notes, then the file
        // part and the closing boundary.
        const QByteArray expected = formField(boundary, "language", "en")
            + formField(boundary, "cleanup_level", "medium") + formField(boundary, "vocabulary", "Murvane\ntwo lines")
            + formField(boundary, "tone", "code")
            + formField(boundary, "notes", "Prefers British spelling.") + formFileAndEnd(boundary, wav);
        QCOMPARE(request.body, expected);

        const QString url = server().url("/api/v1/dictate").toString();
        // The log shows method, URL, WAV size and cleanup level, then only status and body length,
        // never body contents.
        QCOMPARE(logLines(), (QStringList{
                                 "qor cloud POST " + url + " wavBytes=44 cleanup=medium",
                                 QStringLiteral("qor cloud HTTP status=200 bodyLen=%1").arg(reply.size()),
                             }));
        // Any piece of the token in any line fails the test.
        for (const QString &line : logLines())
            QVERIFY(!line.contains(QLatin1String("tok-secret")));

        // Every request gets a boundary of its own.
        QVERIFY(upload(config));
        // The boundary travels in Content-Type, so differing headers on the two requests show a
        // new boundary for each.
        QVERIFY(server().requests().last().header("Content-Type") != request.header("Content-Type"));
    }

    // CleanupLevel::off must appear as "none" both in the form field and in the log's cleanup=
    // value.
    void levelOffIsSentAsNone()
    {
        server().setResponse(ScriptedReply::json("{\"text\":\"ok\"}"));
        QORCloudConfig config = configFor(server().url().toString());
        config.cleanupLevel = CleanupLevel::off;
        QVERIFY(upload(config));
        // part() looks up a multipart part by name; an empty result means the field was not sent.
        const auto part = server().requests().first().part("cleanup_level");
        QVERIFY(part);
        QCOMPARE(part->data, QByteArray("none"));
        QVERIFY(logLines().first().endsWith(QLatin1String(" cleanup=none")));
    }

    // How each reply ends the upload: one request, no retry; the status line is always logged.
    void replies_data()
    {
        // Each row sets either text for success or error for failure; logLine is the line expected
        // after the status line, empty when none.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("text");                    // expected on success
        QTest::addColumn<std::optional<QORCloudError>>("error"); // expected on failure
        QTest::addColumn<QString>("logLine");                 // the line after the status line, if any

        const std::optional<QORCloudError> none;
        const auto err = [](QORCloudError error) { return std::optional(error); };

        QTest::newRow("200 padded text") << ScriptedReply::json("{\"text\":\"  hello \\n\"}") << "hello" << none
                                         << QString();
        QTest::newRow("200 empty text") << ScriptedReply::json("{\"text\":\"\"}") << "" << none << QString();
        // A 200 with an empty body is a decode error yet logs nothing beyond the status line,
        // unlike "not json" below, which logs a decode line with the body hidden.
        QTest::newRow("200 without a body") << ScriptedReply::json("") << "" << err(QORCloudError::of(Kind::decode))
                                            << QString();
        QTest::newRow("200 not a transcript") << ScriptedReply::text("not json") << ""
                                              << err(QORCloudError::of(Kind::decode))
                                              << "qor cloud decode error, body: <private>";
        // The Retry-After value 3 travels into the error as busy(3).
        QTest::newRow("503 with Retry-After")
            << ScriptedReply::text("overloaded", 503).withHeader("Retry-After", "3") << ""
            << err(QORCloudError::busy(3)) << "qor cloud error: Server busy — try again body: <private>";
        QTest::newRow("401") << ScriptedReply::json("", 401) << "" << err(QORCloudError::of(Kind::unauthorized))
                             << "qor cloud error: Sign-in expired — sign in again body: <private>";
        // The JSON error code overrides the HTTP status 400.
        QTest::newRow("code wins over status")
            << ScriptedReply::json("{\"error\":\"audio_too_long\"}", 400) << ""
            << err(QORCloudError::of(Kind::audioTooLong))
            << "qor cloud error: Recording too long body: <private>";
        // A status with no special mapping becomes unknown carrying that status.
        QTest::newRow("404") << ScriptedReply::text("", 404) << "" << err(QORCloudError::unknown(404))
                             << "qor cloud error: Server error (HTTP 404) body: <private>";
        // Its replies may carry dictated text, failed or not: the journal shows none of any body.
        QTest::newRow("body holding words")
            << ScriptedReply::text("meet at noon", 500) << "" << err(QORCloudError::unknown(500))
            << "qor cloud error: Server error (HTTP 500) body: <private>";
        // Bytes that are not UTF-8 must not upset handling; 429 still maps to rateLimited.
        QTest::newRow("non-UTF-8 body") << ScriptedReply::text("\xff\xfe", 429) << ""
                                        << err(QORCloudError::of(Kind::rateLimited))
                                        << "qor cloud error: Too many requests — slow down body: <private>";
    }

    void replies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, text);
        QFETCH(std::optional<QORCloudError>, error);
        QFETCH(QString, logLine);

        server().setResponse(reply);
        const Outcome outcome = upload(configFor(server().url().toString()));
        if (error) {
            QVERIFY(!outcome);
            // as<QORCloudError>() fails for any other error type; the localized description is
            // printed to show what came back instead.
            QVERIFY2(outcome.error().as<QORCloudError>(), qPrintable(outcome.error().localizedDescription()));
            QCOMPARE(*outcome.error().as<QORCloudError>(), *error);
        } else {
            QVERIFY(outcome);
            QCOMPARE(outcome.value(), text);
        }
        // Verifies the status line for this reply and then logLine, if one is expected.
        checkAnswerLog(reply, logLine);
    }

    // No token, or no usable address: the upload fails before any request. The token is looked
    // at first.
    void failsBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QORCloudError>("error");
        QTest::addColumn<QString>("logLine");

        // The token is checked before the URL, so a row with both problems reports missingToken.
        QTest::newRow("no token, bad URL too") << "" << "ftp://cloud.example.com" << QORCloudError::of(Kind::missingToken)
                                               << "qor cloud aborted: no token (not signed in)";
        QTest::newRow("ftp") << "t" << "ftp://cloud.example.com" << QORCloudError::of(Kind::badBaseURL)
                             << "qor cloud aborted: bad base URL";
        // " / " is nothing after trimming spaces and slashes, so it is a bad base URL.
        QTest::newRow("blank URL") << "t" << " / " << QORCloudError::of(Kind::badBaseURL)
                                   << "qor cloud aborted: bad base URL";
        // Plain http to a host that is not loopback is refused as notConfigured; its log text
        // names the host, so the row checks that instead of a fixed line.
        QTest::newRow("plain http off loopback") << "t" << "http://cloud.example.com"
                                                 << QORCloudError::of(Kind::notConfigured) << "";
    }

    void failsBeforeAnyRequest()
    {
        QFETCH(QString, token);
        QFETCH(QString, baseURL);
        QFETCH(QORCloudError, error);
        QFETCH(QString, logLine);

        const Outcome outcome = upload(configFor(baseURL, token));
        QVERIFY(!outcome);
        QCOMPARE(*outcome.error().as<QORCloudError>(), error);
        // Zero requests shows the refusal happens before any network traffic.
        QCOMPARE(server().requestCount(), 0);
        if (!logLine.isEmpty())
            QCOMPARE(logLines(), QStringList{logLine});
        else
            QVERIFY(logLines().value(0).contains(QLatin1String("cloud.example.com"))); // why it was refused
    }

    // A transport problem reaches the caller unchanged, as a URL-loading failure.
    void transportFailures_data() { addTransportFailureRows(); }

    void transportFailures()
    {
        QFETCH(test::TransportFailure, failure);
        // Sets up the failure and returns the base URL that triggers it.
        const QUrl base = arrangeTransportFailure(failure);
        checkTransportFailure(upload(configFor(base.toString()), transportTimeout), failure);
    }
};

QTEST_GUILESS_MAIN(QORCloudBatchClientTest)
#include "QORCloudBatchClientTest.moc"
