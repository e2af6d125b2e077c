/*
 * Tests the office-server clean-up client, whose clean() posts text to the base URL's /clean path
 * and returns either the server's cleaned text or, on any problem, the raw input. There is no
 * error value here: each failure shows up only as the raw text coming back and one log line. The
 * tests cover cases where nothing is sent, trimming of the base URL, the JSON request and the
 * prompt chosen for each language mode, the handling of replies, an unreachable server and refusal
 * of plain http to a public host. cleanup() runs after every test function and checks that no log
 * line holds the bearer token.
 */
#include "Cleanup/Prompts.h"
#include "Providers/OfficeServer/OfficeServerCleanerClient.h"
#include "testlib/NetworkClientFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;

namespace {

// The default bearer for client(). cleanup() searches every log line for it.
const QString token = QStringLiteral("office-token-31415926");
// The input for most tests. The rejection row relies on its length: three copies give 78
// characters.
const QString raw = QStringLiteral("um so hello there everyone"); // 26 characters
// Every client receives this vocabulary and these notes. The expected prompts are built from the
// same values, so rows compare the selection of prompt parts, not wording.
const QStringList vocabulary{QStringLiteral("Priya")};
const QString notes = QStringLiteral("QA = quality assurance");

// Builds a successful reply body. The extra "model" key has to be ignored for the text to be read.
QByteArray textReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"text", text}, {"model", "local"}}).toJson();
}

} // namespace

class OfficeServerCleanerClientTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    OfficeServerCleanerClientTest() : NetworkClientFixture(QStringLiteral("cleaner")) {}

private slots:
    // QTest calls this after every test function. It checks the log before handing over to the
    // fixture's own cleanup.
    void cleanup();

    void nothingIsSentWhenThereIsNothingToDo_data();
    void nothingIsSentWhenThereIsNothingToDo();
    void baseUrlIsTrimmedBeforeCleanIsAppended_data();
    void baseUrlIsTrimmedBeforeCleanIsAppended();
    void requestCarriesThePromptOfTheMode_data();
    void requestCarriesThePromptOfTheMode();
    void replies_data();
    void replies();
    void unreachableServerReturnsTheRawText();
    void refusesAPlainHttpServerOnTheInternet();

private:
    // Builds a client for a base URL. The level and bearer default to light and the shared token.
    OfficeServerCleanerClient client(const QString &baseURL, CleanupLevel level = CleanupLevel::light,
                                     const QString &bearer = token);
};

void OfficeServerCleanerClientTest::cleanup()
{
    for (const QString &line : logLines())
        QVERIFY2(!line.contains(token), qPrintable(line));
    NetworkClientFixture::cleanup();
}

OfficeServerCleanerClient OfficeServerCleanerClientTest::client(const QString &baseURL, CleanupLevel level,
                                                                const QString &bearer)
{
    // The session fills the fields the clean-up does not read with these values.
    const OfficeServerConfig config{baseURL, bearer, QString(), {}, false};
    // The level, vocabulary and notes pass straight to the client. Only the base and the bearer
    // vary between tests.
    return OfficeServerCleanerClient(config, level, vocabulary, notes, http());
}

void OfficeServerCleanerClientTest::nothingIsSentWhenThereIsNothingToDo_data()
{
    QTest::addColumn<CleanupLevel>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bearer");
    QTest::addColumn<bool>("emptyBase");

    // Each row has one reason to short-circuit: the level is off, the text is empty, the token is
    // empty, or the base has no content.
    QTest::newRow("level off") << CleanupLevel::off << raw << token << false;
    QTest::newRow("empty text") << CleanupLevel::high << QString() << token << false;
    QTest::newRow("empty token") << CleanupLevel::light << raw << QString() << false;
    // With emptyBase set, the base is "  ///\n", which trims to nothing.
    QTest::newRow("base of slashes and blanks") << CleanupLevel::light << raw << token << true;
}

void OfficeServerCleanerClientTest::nothingIsSentWhenThereIsNothingToDo()
{
    QFETCH(CleanupLevel, level);
    QFETCH(QString, text);
    QFETCH(QString, bearer);
    QFETCH(bool, emptyBase);
    server().setResponse(ScriptedReply::json(textReply("Hello there.")));
    const QString base = emptyBase ? QStringLiteral("  ///\n") : server().url(QString()).toString();

    // The input must come back unchanged, with no request and not even a log line.
    QCOMPARE(client(base, level, bearer).clean(text, LanguageMode::en, CleanerStyle::simple), text);
    QCOMPARE(server().requestCount(), 0);
    QCOMPARE(logLines(), QStringList());
}

void OfficeServerCleanerClientTest::baseUrlIsTrimmedBeforeCleanIsAppended_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("requested");

    QTest::newRow("several trailing slashes") << QStringLiteral("///") << QByteArray("/clean");
    QTest::newRow("no path") << QString() << QByteArray("/clean");
    // A path of the base's own is kept, so "/api/v2//" becomes "/api/v2/clean".
    QTest::newRow("a path of its own") << QStringLiteral("/api/v2//") << QByteArray("/api/v2/clean");
}

void OfficeServerCleanerClientTest::baseUrlIsTrimmedBeforeCleanIsAppended()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, requested);
    server().setResponse(ScriptedReply::json(textReply("Hello there.")));
    // Wrapping the base in a tab, spaces and a newline shows that outer whitespace is trimmed
    // before "/clean" is appended.
    const QString base = QStringLiteral("  \t") + server().url(QString()).toString() + path + QStringLiteral(" \n");

    QCOMPARE(client(base).clean(raw, LanguageMode::en, CleanerStyle::simple), QStringLiteral("Hello there."));
    QCOMPARE(server().requestCount(), 1);
    QCOMPARE(server().requests().first().target, requested);
}

void OfficeServerCleanerClientTest::requestCarriesThePromptOfTheMode_data()
{
    QTest::addColumn<CleanupLevel>("level");
    QTest::addColumn<LanguageMode>("mode");
    QTest::addColumn<CleanerStyle>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");

    const QString devanagari = QStringLiteral("कल की कॉल पोस्टपोन कर दो");
    // The English examples are appended to each English-rules row, whichever mode produced those
    // rules.
    const QString englishExamples = Prompts::exampleAppendix(LanguageMode::en);
    // Hindi mode sends only the Hindi prompt, with no vocabulary or notes appended.
    QTest::newRow("hindi: the hindi prompt alone")
        << CleanupLevel::high << LanguageMode::hi << CleanerStyle::technical << devanagari << Prompts::hindiCleanup();
    // Same-language mode appends the vocabulary but not the notes.
    QTest::newRow("same language: vocabulary only")
        << CleanupLevel::medium << LanguageMode::sameLanguage << CleanerStyle::technical << raw
        << Prompts::sameLanguageCleanup() + Prompts::vocabularyAppendix(vocabulary);
    // No tone line, and the English examples whatever the mode.
    QTest::newRow("auto-english: english examples")
        << CleanupLevel::light << LanguageMode::autoEn << CleanerStyle::simple << raw
        << Prompts::englishRules(CleanupLevel::light, CleanerStyle::simple, vocabulary, notes) + englishExamples;
    // Devanagari text under auto-English still gets the English rules, so the prompt depends on
    // the mode, not on the script of the text.
    QTest::newRow("auto-english devanagari stays english")
        << CleanupLevel::medium << LanguageMode::autoEn << CleanerStyle::simple << devanagari
        << Prompts::englishRules(CleanupLevel::medium, CleanerStyle::simple, vocabulary, notes) + englishExamples;
    // Hindi-to-English is handled as English, with the level and style passed through.
    QTest::newRow("hindi-to-english gets the english rules")
        << CleanupLevel::high << LanguageMode::hiEn << CleanerStyle::technical << raw
        << Prompts::englishRules(CleanupLevel::high, CleanerStyle::technical, vocabulary, notes) + englishExamples;
}

void OfficeServerCleanerClientTest::requestCarriesThePromptOfTheMode()
{
    QFETCH(CleanupLevel, level);
    QFETCH(LanguageMode, mode);
    QFETCH(CleanerStyle, style);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    // The reply text is empty, so the result is not checked here; only the request is.
    server().setResponse(ScriptedReply::json(textReply(QString())));

    client(server().url(QString()).toString(), level).clean(text, mode, style);

    QCOMPARE(server().requestCount(), 1);
    const auto request = server().requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The body is sent as compact JSON with no newline.
    QVERIFY(!request.body.contains('\n'));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The body must hold exactly these two keys.
    QCOMPARE(body, QJsonObject({{"system_prompt", prompt}, {"text", text}}));
    // None of these prompts may contain a tone line.
    QVERIFY(!prompt.contains(QStringLiteral("OUTPUT TONE")));
}

void OfficeServerCleanerClientTest::replies_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("logLine"); // a line ending in a blank is matched as a prefix

    // "Hello." is 6 characters after trimming, which is why len=6 is logged.
    QTest::newRow("text with blanks around") << ScriptedReply::json(textReply("  Hello.\n ")) << QStringLiteral("Hello.")
                                             << QStringLiteral("office cleaner len=6");
    // Null, empty and missing text all log len=0 and return the raw input.
    QTest::newRow("null text") << ScriptedReply::json("{\"text\":null}") << raw << QStringLiteral("office cleaner len=0");
    QTest::newRow("empty text") << ScriptedReply::json(textReply(QString())) << raw
                                << QStringLiteral("office cleaner len=0");
    QTest::newRow("no text") << ScriptedReply::json("{\"language\":\"en\"}") << raw
                             << QStringLiteral("office cleaner len=0");
    // A non-2xx status returns the raw text even when the body holds usable text.
    QTest::newRow("server error") << ScriptedReply::json(textReply("Hello."), 500) << raw
                                  << QStringLiteral("office cleaner non-2xx → raw");
    QTest::newRow("unauthorised") << ScriptedReply::text("bad token", 401) << raw
                                  << QStringLiteral("office cleaner non-2xx → raw");
    // Failures that can't be decoded share only this prefix; the rest of the line is not fixed.
    QTest::newRow("plain text body") << ScriptedReply::text("Hello there.") << raw
                                     << QStringLiteral("office cleaner error: ");
    QTest::newRow("text of another type") << ScriptedReply::json("{\"text\":42}") << raw
                                          << QStringLiteral("office cleaner error: ");
    QTest::newRow("array body") << ScriptedReply::json("[\"Hello.\"]") << raw << QStringLiteral("office cleaner error: ");
    // 26 × 3 = 78 characters of output for 26 of input. Output that long is rejected and the raw
    // text is returned.
    QTest::newRow("three times as long")
        << ScriptedReply::json(textReply(raw + raw + raw)) << raw
        << QStringLiteral("office cleaner output REJECTED as reply-shaped (rawLen=26 cleanedLen=78) → raw");
}

void OfficeServerCleanerClientTest::replies()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, result);
    QFETCH(QString, logLine);
    server().setResponse(reply);

    QCOMPARE(client(server().url(QString()).toString()).clean(raw, LanguageMode::en, CleanerStyle::simple), result);
    QCOMPARE(server().requestCount(), 1);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    // An expected line that ends in a blank is checked as a prefix; any other line must match
    // exactly.
    QVERIFY2(logLine.endsWith(QLatin1Char(' ')) ? lines.first().startsWith(logLine) : lines.first() == logLine,
             qPrintable(lines.first()));
}

// A loopback URL with nothing listening fails in transport, and the raw text comes back.
void OfficeServerCleanerClientTest::unreachableServerReturnsTheRawText()
{
    QCOMPARE(client(test::unusedLoopbackUrl(QString()).toString()).clean(raw, LanguageMode::en, CleanerStyle::simple),
             raw);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("office cleaner error: ")));
    QVERIFY(lines.first().endsWith(QStringLiteral(" → raw")));
}

// A plain-http public host counts as not configured, and this log line differs from a transport
// error.
void OfficeServerCleanerClientTest::refusesAPlainHttpServerOnTheInternet()
{
    QCOMPARE(client(QStringLiteral("http://office.example.com:8723")).clean(raw, LanguageMode::en, CleanerStyle::simple),
             raw);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("office cleaner not configured: ")));
}

// A GUI-less main: the test runs without any GUI, using the fixture's network access.
QTEST_GUILESS_MAIN(OfficeServerCleanerClientTest)
#include "OfficeServerCleanerClientTest.moc"
