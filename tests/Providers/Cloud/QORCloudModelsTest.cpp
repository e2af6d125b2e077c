/*
 * Unit-tests the pure QORCloudModels helpers that the batch client relies on to build dictate
 * requests and read their replies. They cover base-URL normalisation and the rule for which
 * addresses may receive a token, the wire forms of language, vocabulary, notes, cleanup level and
 * tone, the multipart body, and the decoding of success and error replies, plus QORCloudError's
 * user messages. A recording log sink is installed for the whole test case so the refusal line
 * from serviceBase can be inspected, and it is removed at the end. Most slots are data-driven
 * pairs whose column names and types must match between the _data slot and the test slot.
 */
#include "Support/Log.h"
#include "Providers/Cloud/QORCloudModels.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;
using Kind = QORCloudError::Kind;

namespace murvane {
// Test output: the description plus the payload that the description leaves out.
char *toString(const QORCloudError &error)
{
    // QTest finds this overload by argument-dependent lookup and prints it when a QCOMPARE of two
    // errors fails. The retry time is added for busy because userMessage() leaves it out: busy(30)
    // reads only "Server busy — try again". qstrdup allocates a copy, which QTest frees after
    // printing.
    QString text = error.userMessage();
    if (error.kind == Kind::busy)
        text += error.retryAfter ? QStringLiteral(" (retry %1 s)").arg(*error.retryAfter) : QStringLiteral(" (no retry)");
    return qstrdup(qPrintable(text));
}
} // namespace murvane

Q_DECLARE_METATYPE(QORCloudError)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(CleanupLevel)
Q_DECLARE_METATYPE(AppToneCategory)

namespace {

// The error every unusable base URL is expected to produce.
const QORCloudError badBaseURL = QORCloudError::of(Kind::badBaseURL);

// Repeats whole strings, so an emoji unit adds two UTF-16 code units but one Unicode scalar per
// copy; the length-limit rows depend on that difference.
QString repeated(const QString &unit, int count)
{
    return unit.repeated(count);
}

// Yields "term0" through "term<count-1>", distinct so the kept prefix can be compared exactly.
QStringList numbered(int count)
{
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms.append(QStringLiteral("term%1").arg(i));
    return terms;
}

} // namespace

class QORCloudModelsTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    // Shared with Log so entries can be read back after each call.
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    // Resets the sink to null so later logging no longer writes into this test's recorder.
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    // The dictate URL built on the normalised base; an empty expectation means badBaseURL.
    void normalizedBase_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("dictateURL");

        // Surrounding blanks and every trailing slash are stripped before "v1/dictate" is
        // appended.
        QTest::newRow("blanks and trailing slashes") << "  https://cloud.example.com///  \n"
                                                     << "https://cloud.example.com/v1/dictate";
        QTest::newRow("bare base") << "https://cloud.example.com" << "https://cloud.example.com/v1/dictate";
        // The scheme is lower-cased in the result.
        QTest::newRow("upper-case scheme") << "HTTPS://cloud.example.com" << "https://cloud.example.com/v1/dictate";
        // A path prefix is kept, and the new segments follow it.
        QTest::newRow("path prefix") << "https://cloud.example.com/api/" << "https://cloud.example.com/api/v1/dictate";
        QTest::newRow("loopback with port") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080/v1/dictate";
        QTest::newRow("ftp") << "ftp://cloud.example.com" << "";
        QTest::newRow("no scheme") << "cloud.example.com" << "";
        QTest::newRow("only slashes and spaces") << "  /// " << "";
        QTest::newRow("empty") << "" << "";
        // A scheme with no host is unusable, as is an empty host followed by a path on the next
        // row.
        QTest::newRow("no host") << "https://" << "";
        QTest::newRow("empty host with path") << "https:///v1" << "";
        QTest::newRow("does not parse") << "https://cloud example.com" << "";
    }

    void normalizedBase()
    {
        QFETCH(QString, raw);
        QFETCH(QString, dictateURL);

        const auto base = QORCloudModels::normalizedBase(raw);
        // An empty expectation means normalisation must fail with exactly badBaseURL.
        if (dictateURL.isEmpty()) {
            QVERIFY(!base);
            QCOMPARE(base.error(), badBaseURL);
            return;
        }
        QVERIFY(base);
        // Joins the segments onto the normalised base with single slashes, as the expected strings
        // show.
        const QUrl url = QORCloudModels::appendingPath(base.value(), {"v1", "dictate"});
        QCOMPARE(url.toString(), dictateURL);
    }

    // An address that receives the token must be https, or http on loopback only; a refused
    // one is "not configured" and the log names the host, never the path or query.
    void serviceBase_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<QORCloudError>>("error");

        QTest::newRow("https") << "https://cloud.example.com" << std::optional<QORCloudError>();
        QTest::newRow("http loopback") << "http://127.0.0.1:9000/" << std::optional<QORCloudError>();
        QTest::newRow("http localhost") << "http://localhost" << std::optional<QORCloudError>();
        // Plain http to a host that is not loopback is refused, and the log line must name the
        // host but leave out its path and query.
        QTest::newRow("http remote") << "http://cloud.example.com/private?key=hunter2"
                                     << std::optional(QORCloudError::of(Kind::notConfigured));
        // An unusable URL stays badBaseURL rather than notConfigured, so the normalising check
        // comes before the http rule.
        QTest::newRow("unusable stays badBaseURL") << "ftp://cloud.example.com" << std::optional(badBaseURL);
    }

    void serviceBase()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<QORCloudError>, error);

        // Cleared so only this row's "stt" lines are counted.
        m_log->clear();
        const auto base = QORCloudModels::serviceBase(raw);
        // Turns the result into an optional error so success and failure compare in one QCOMPARE.
        QCOMPARE(base ? std::optional<QORCloudError>() : std::optional(base.error()), error);
        const auto lines = m_log->entriesIn(QStringLiteral("stt"));
        if (error && error->kind == Kind::notConfigured) {
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines.first().message.contains(QLatin1String("cloud.example.com")));
            QVERIFY(!lines.first().message.contains(QLatin1String("hunter2")));
            QVERIFY(!lines.first().message.contains(QLatin1String("private")));
        }
    }

    void wireLanguage_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<std::optional<QString>>("wire");

        const std::optional<QString> none;
        // Trimmed and lower-cased; only exactly two ASCII letters are sent, and every other row
        // expects the field to be left out.
        QTest::newRow("padded upper case") << std::optional<QString>(" EN \n") << std::optional<QString>("en");
        QTest::newRow("absent") << none << none;
        QTest::newRow("auto") << std::optional<QString>("auto") << none;
        QTest::newRow("three letters") << std::optional<QString>("eng") << none;
        QTest::newRow("digit") << std::optional<QString>("e1") << none;
        QTest::newRow("region") << std::optional<QString>("pt-BR") << none;
        QTest::newRow("empty") << std::optional<QString>("") << none;
        QTest::newRow("non-ASCII letter") << std::optional<QString>("ès") << none;
    }

    void wireLanguage()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(std::optional<QString>, wire);
        QCOMPARE(QORCloudModels::wireLanguage(language), wire);
    }

    void wireVocabulary_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("wire");

        QTest::newRow("two lines become one") << QStringList{"New\nYork"} << QStringList{"New York"};
        // Each line-break character becomes a space: CR and LF give two spaces, U+2028 gives one,
        // and the outer blanks are trimmed, so the result is "a  b c".
        QTest::newRow("every line break splits") << QStringList{" a\r\nb\u2028c\t"} << QStringList{"a  b c"};
        // Terms longer than 60 scalars are dropped whole rather than cut.
        QTest::newRow("60 scalars kept, 61 dropped")
            << QStringList{repeated("x", 61), repeated("y", 60)} << QStringList{repeated("y", 60)};
        // Length is counted in scalars: 60 emoji (120 UTF-16 units) are kept, 61 are dropped.
        QTest::newRow("scalars, not UTF-16 units")
            << QStringList{repeated("😀", 60), repeated("😀", 61)} << QStringList{repeated("😀", 60)};
        // At most 40 terms are sent, the first ones in order.
        QTest::newRow("first 40 kept") << numbered(45) << numbered(40);
        // The blank and the 61-character term are dropped before the 40-term limit applies, so all
        // 40 numbered terms fit.
        QTest::newRow("dropped terms leave room") << QStringList{" ", repeated("x", 61)} + numbered(40) << numbered(40);
        QTest::newRow("only blanks") << QStringList{"", " \t", "\n"} << QStringList{};
        // No deduplication takes place.
        QTest::newRow("duplicates stay") << QStringList{"Acme", "Acme"} << QStringList{"Acme", "Acme"};
    }

    void wireVocabulary()
    {
        QFETCH(QStringList, terms);
        QFETCH(QStringList, wire);
        QCOMPARE(QORCloudModels::wireVocabulary(terms), wire);
    }

    void wireNotes_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<std::optional<QString>>("wire");

        // Notes that are blank after trimming are not sent at all.
        QTest::newRow("blank") << " \n\t " << std::optional<QString>();
        QTest::newRow("trimmed") << "\n I write about Rust. \n" << std::optional<QString>("I write about Rust.");
        // Unlike vocabulary terms, long notes are cut to 1000 scalars, not dropped.
        QTest::newRow("1500 scalars cut to 1000") << repeated("n", 1500) << std::optional(repeated("n", 1000));
        QTest::newRow("cut counts scalars") << repeated("😀", 1500) << std::optional(repeated("😀", 1000));
    }

    void wireNotes()
    {
        QFETCH(QString, notes);
        QFETCH(std::optional<QString>, wire);
        QCOMPARE(QORCloudModels::wireNotes(notes), wire);
    }

    // Every cleanup level has a wire name, with off sent as "none"; the general tone has none, so
    // the tone field is omitted.
    void wireLevelAndTone()
    {
        QCOMPARE(QORCloudModels::wireCleanupLevel(CleanupLevel::off), QStringLiteral("none"));
        QCOMPARE(QORCloudModels::wireCleanupLevel(CleanupLevel::light), QStringLiteral("light"));
        QCOMPARE(QORCloudModels::wireCleanupLevel(CleanupLevel::medium), QStringLiteral("medium"));
        QCOMPARE(QORCloudModels::wireCleanupLevel(CleanupLevel::high), QStringLiteral("high"));
        QCOMPARE(QORCloudModels::wireTone(AppToneCategory::code), std::optional<QString>("code"));
        QCOMPARE(QORCloudModels::wireTone(AppToneCategory::chat), std::optional<QString>("chat"));
        QCOMPARE(QORCloudModels::wireTone(AppToneCategory::general), std::optional<QString>());
    }

    // The dictate body byte for byte: fields in order, each only when sent, then the file part.
    void multipartBody_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<CleanupLevel>("level");
        QTest::addColumn<QStringList>("vocabulary");
        QTest::addColumn<AppToneCategory>("tone");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QByteArray>("expected");

        // The CR LF inside the audio shows the file bytes are copied raw into the body.
        const QByteArray wav("RIFF\x00\x01\r\n", 8);
        // The file part always comes last with a fixed filename and content type, followed by the
        // closing "--B--".
        const QByteArray file = "--B\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                                "Content-Type: audio/wav\r\n"
                                "\r\n"
                                + wav + "\r\n--B--\r\n";
        // "Zürich" is written as UTF-8, "two\nlines" becomes "two lines", the blank term is
        // dropped, and the remaining terms are joined by "\n".
        QTest::newRow("every field")
            << std::optional<QString>("DE") << CleanupLevel::high << QStringList{"Zürich", "two\nlines", " "}
            << AppToneCategory::email << " Sign as Jo. "
            << "--B\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nde\r\n"
               "--B\r\nContent-Disposition: form-data; name=\"cleanup_level\"\r\n\r\nhigh\r\n"
               "--B\r\nContent-Disposition: form-data; name=\"vocabulary\"\r\n\r\nZ\xc3\xbcrich\ntwo lines\r\n"
               "--B\r\nContent-Disposition: form-data; name=\"tone\"\r\n\r\nemail\r\n"
               "--B\r\nContent-Disposition: form-data; name=\"notes\"\r\n\r\nSign as Jo.\r\n"
               + file;
        // "auto", blank vocabulary, the general tone and blank notes are all omitted, leaving
        // cleanup_level as the only field before the file part.
        QTest::newRow("nothing optional")
            << std::optional<QString>("auto") << CleanupLevel::off << QStringList{" \n"} << AppToneCategory::general
            << " \n "
            << "--B\r\nContent-Disposition: form-data; name=\"cleanup_level\"\r\n\r\nnone\r\n" + file;
    }

    void multipartBody()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(CleanupLevel, level);
        QFETCH(QStringList, vocabulary);
        QFETCH(AppToneCategory, tone);
        QFETCH(QString, notes);
        QFETCH(QByteArray, expected);

        const QByteArray wav("RIFF\x00\x01\r\n", 8);
        // A fixed boundary "B" makes the body comparable byte for byte.
        QCOMPARE(QORCloudModels::multipartBody("B", wav, language, level, vocabulary, tone, notes), expected);
    }

    void decodeTranscript_data()
    {
        QTest::addColumn<QByteArray>("body");
        // An empty optional means the row expects the decode error.
        QTest::addColumn<std::optional<QString>>("text"); // nothing: decode

        const std::optional<QString> decodeError;
        QTest::newRow("padded text") << QByteArray("{\"text\":\"  hello \\n\"}") << std::optional<QString>("hello");
        QTest::newRow("empty text") << QByteArray("{\"text\":\"\"}") << std::optional<QString>("");
        QTest::newRow("other members ignored") << QByteArray("{\"text\":\"hi\",\"ms\":12}") << std::optional<QString>("hi");
        QTest::newRow("empty object") << QByteArray("{}") << decodeError;
        // text must be a JSON string; null or a number is a decode error, not an empty transcript.
        QTest::newRow("null text") << QByteArray("{\"text\":null}") << decodeError;
        QTest::newRow("text of the wrong type") << QByteArray("{\"text\":5}") << decodeError;
        QTest::newRow("not an object") << QByteArray("[\"hello\"]") << decodeError;
        QTest::newRow("not JSON") << QByteArray("hello") << decodeError;
        QTest::newRow("empty") << QByteArray() << decodeError;
    }

    void decodeTranscript()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, text);

        const auto result = QORCloudModels::decodeTranscript(body);
        if (text) {
            QVERIFY(result);
            QCOMPARE(result.value(), *text);
        } else {
            QVERIFY(!result);
            QCOMPARE(result.error(), QORCloudError::of(Kind::decode));
        }
    }

    void decodeError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QByteArray>>("body");
        QTest::addColumn<std::optional<QString>>("retryAfter");
        QTest::addColumn<QORCloudError>("error");

        const std::optional<QByteArray> noBody;
        const std::optional<QString> noRetry;
        // Builds {"error":"<name>"} bodies.
        const auto code = [](const char *name) {
            return std::optional<QByteArray>(QByteArray("{\"error\":\"") + name + "\"}");
        };
        const auto retry = [](const char *value) { return std::optional<QString>(value); };

        // The code wins over the status.
        QTest::newRow("unauthorized") << 500 << code("unauthorized") << noRetry << QORCloudError::of(Kind::unauthorized);
        QTest::newRow("audio_too_long") << 400 << code("audio_too_long") << noRetry << QORCloudError::of(Kind::audioTooLong);
        QTest::newRow("invalid_wav") << 400 << code("invalid_wav") << noRetry << QORCloudError::of(Kind::invalidWav);
        // Status -1 stands for no HTTP status at all, and the code still maps.
        QTest::newRow("rate_limited") << -1 << code("rate_limited") << noRetry << QORCloudError::of(Kind::rateLimited);
        QTest::newRow("transcription_failed")
            << 400 << code("transcription_failed") << noRetry << QORCloudError::of(Kind::transcriptionFailed);
        // The busy code takes its retry time from the retryAfter argument even when the status is
        // 400.
        QTest::newRow("busy on 400") << 400 << code("busy") << retry("3") << QORCloudError::busy(3);
        // auth_unavailable is reported as busy with no retry time.
        QTest::newRow("auth_unavailable") << 500 << code("auth_unavailable") << noRetry << QORCloudError::busy();
        QTest::newRow("not_configured") << 500 << code("not_configured") << noRetry << QORCloudError::of(Kind::notConfigured);

        // Otherwise the status decides.
        QTest::newRow("401, unknown code") << 401 << code("token_weird") << noRetry << QORCloudError::of(Kind::unauthorized);
        QTest::newRow("413") << 413 << noBody << noRetry << QORCloudError::of(Kind::audioTooLong);
        QTest::newRow("415, HTML body") << 415 << std::optional<QByteArray>("<html>") << noRetry
                                        << QORCloudError::of(Kind::invalidWav);
        QTest::newRow("429") << 429 << noBody << noRetry << QORCloudError::of(Kind::rateLimited);
        QTest::newRow("502") << 502 << noBody << noRetry << QORCloudError::of(Kind::transcriptionFailed);
        QTest::newRow("404") << 404 << noBody << noRetry << QORCloudError::unknown(404);
        // With neither a known code nor a mapped status the error is unknown(-1), shown as "Server
        // error (HTTP -1)".
        QTest::newRow("not an HTTP response") << -1 << std::optional<QByteArray>("oops") << noRetry
                                              << QORCloudError::unknown(-1);
        // Codes are case-sensitive: "Busy" is not recognised, and 400 has no mapping, so the
        // result is unknown(400).
        QTest::newRow("code is case-sensitive") << 400 << code("Busy") << noRetry << QORCloudError::unknown(400);
        QTest::newRow("code of the wrong type") << 400 << std::optional<QByteArray>("{\"error\":5}") << noRetry
                                                << QORCloudError::unknown(400);
        // A null code is ignored, and 503 then maps to busy.
        QTest::newRow("null code") << 503 << std::optional<QByteArray>("{\"error\":null}") << noRetry
                                   << QORCloudError::busy();

        // The retry time of a busy reply.
        QTest::newRow("503, padded decimal") << 503 << noBody << retry(" 2.5 \n") << QORCloudError::busy(2.5);
        QTest::newRow("503, zero") << 503 << noBody << retry("0") << QORCloudError::busy(0);
        QTest::newRow("503, negative") << 503 << noBody << retry("-1") << QORCloudError::busy();
        QTest::newRow("503, HTTP date") << 503 << noBody << retry("Wed, 21 Oct 2015 07:28:00 GMT") << QORCloudError::busy();
        QTest::newRow("503, blank") << 503 << noBody << retry("  ") << QORCloudError::busy();
        QTest::newRow("503, NaN") << 503 << noBody << retry("nan") << QORCloudError::busy();
        QTest::newRow("503, no header") << 503 << noBody << noRetry << QORCloudError::busy();
    }

    void decodeError()
    {
        QFETCH(int, status);
        QFETCH(std::optional<QByteArray>, body);
        QFETCH(std::optional<QString>, retryAfter);
        QFETCH(QORCloudError, error);
        // On failure the toString overload prints both errors, with the retry time included for
        // busy.
        QCOMPARE(QORCloudModels::decodeError(status, body, retryAfter), error);
    }

    void userMessage_data()
    {
        QTest::addColumn<QORCloudError>("error");
        QTest::addColumn<QString>("message");

        QTest::newRow("busy") << QORCloudError::busy(30) << "Server busy — try again";
        QTest::newRow("unknown") << QORCloudError::unknown(-1) << "Server error (HTTP -1)";
        QTest::newRow("badBaseURL") << badBaseURL << "Bad server URL";
        QTest::newRow("missingToken") << QORCloudError::of(Kind::missingToken) << "Not signed in";
        QTest::newRow("unauthorized") << QORCloudError::of(Kind::unauthorized) << "Sign-in expired — sign in again";
        QTest::newRow("audioTooLong") << QORCloudError::of(Kind::audioTooLong) << "Recording too long";
        QTest::newRow("invalidWav") << QORCloudError::of(Kind::invalidWav) << "Audio rejected by the server";
        QTest::newRow("rateLimited") << QORCloudError::of(Kind::rateLimited) << "Too many requests — slow down";
        QTest::newRow("transcriptionFailed") << QORCloudError::of(Kind::transcriptionFailed)
                                             << "Transcription failed on the server";
        QTest::newRow("notConfigured") << QORCloudError::of(Kind::notConfigured) << "Server not configured";
        QTest::newRow("decode") << QORCloudError::of(Kind::decode) << "Unexpected server response";
    }

    void userMessage()
    {
        QFETCH(QORCloudError, error);
        QFETCH(QString, message);
        QCOMPARE(error.userMessage(), message);
    }
};

QTEST_GUILESS_MAIN(QORCloudModelsTest)
#include "QORCloudModelsTest.moc"
