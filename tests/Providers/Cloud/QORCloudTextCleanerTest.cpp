/*
 * Checks the cloud text cleaner: the JSON body cleanBody builds, how decodeClean parses replies,
 * the request clean() sends, and its fallback to the raw text. cleaner() builds an instance from
 * fixed Settings aimed at the fixture server or at an unusable address, with marked() as the
 * post-processor, so each result shows which text it ran on and that it ran once. The body and
 * decode tests call QORCloudInstantWire directly without the network; the request and fallback
 * tests go through the fixture server and the recorded sends.
 */
#include "Providers/Cloud/QORCloudInstantWire.h"
#include "Providers/Cloud/QORCloudTextCleaner.h"
#include "testlib/NetworkClientFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;

namespace {

// A fixed ID, so the expected bodies can spell it out in upper case.
const QUuid dictationID = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));

// Wraps the text in angle brackets, so a result shows that post-processing ran exactly once and on
// which text.
QString marked(const QString &text)
{
    return QStringLiteral("<") + text + QStringLiteral(">");
}

// loopback points the cleaner at the fixture server; unusable gives it a string that is not a web
// address.
enum class Address { loopback, unusable };

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(CleanupLevel)
Q_DECLARE_METATYPE(AppToneCategory)
Q_DECLARE_METATYPE(Address)

class QORCloudTextCleanerTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    QORCloudTextCleanerTest() : NetworkClientFixture(QStringLiteral("cleaner")) {}

private:
    // The settings here are the values request() expects in the body: language "de", one
    // vocabulary word, email tone and the notes.
    QORCloudTextCleaner cleaner(CleanupLevel level, std::optional<QString> token, Address address,
                                std::chrono::milliseconds timeout = QORCloudTextCleaner::defaultTimeout)
    {
        QORCloudTextCleaner::Settings settings;
        settings.level = level;
        settings.vocabulary = {QStringLiteral("Murvane")};
        settings.language = QStringLiteral("de");
        settings.dictationID = dictationID;
        // "not a url" is the base address that makes clean() fall back without sending anything.
        settings.baseURL = address == Address::loopback ? server().url(QStringLiteral("/")).toString()
                                                        : QStringLiteral("not a url");
        settings.tone = AppToneCategory::email;
        settings.notes = QStringLiteral("Sign as Sam.");
        // Marks its input, so a test sees it ran exactly once and on which text.
        return QORCloudTextCleaner(std::move(settings), [token] { return token; }, recordingSend(), marked, timeout);
    }

private slots:
    // The body carries text, level and dictation id always; the rest only when there is something
    // to send.
    void body_data()
    {
        QTest::addColumn<CleanupLevel>("level");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QStringList>("vocabulary");
        QTest::addColumn<AppToneCategory>("tone");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray id = "\"dictation_id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\"";
        // A whitespace-only vocabulary entry, general tone, blank notes and no language are all
        // omitted, while the text is sent untrimmed.
        QTest::newRow("only what is always sent")
            << CleanupLevel::light << std::optional<QString>() << QStringList{QStringLiteral("  ")}
            << AppToneCategory::general << QStringLiteral(" \n ")
            << "{\"cleanup_level\":\"light\"," + id + ",\"text\":\" so um hello \"}";
        // Level off is sent as "none". Language and notes are trimmed, and the language
        // lowercased; the newline inside a vocabulary entry becomes a space.
        QTest::newRow("everything") << CleanupLevel::off << std::optional<QString>(QStringLiteral(" DE "))
                                    << QStringList{QStringLiteral("Murvane"), QStringLiteral("two\nlines")}
                                    << AppToneCategory::code << QStringLiteral(" Keep it short. ")
                                    << "{\"cleanup_level\":\"none\"," + id
                                           + ",\"language\":\"de\",\"notes\":\"Keep it short.\",\"text\":\" so um "
                                             "hello \",\"tone\":\"code\",\"vocabulary\":[\"Murvane\",\"two lines\"]}";
    }

    void body()
    {
        QFETCH(CleanupLevel, level);
        QFETCH(std::optional<QString>, language);
        QFETCH(QStringList, vocabulary);
        QFETCH(AppToneCategory, tone);
        QFETCH(QString, notes);
        QFETCH(QByteArray, expected);
        const QByteArray body = QORCloudInstantWire::cleanBody(QStringLiteral(" so um hello "), level, language,
                                                              vocabulary, dictationID, tone, notes);
        // Compared as JSON objects, so member order does not matter.
        QCOMPARE(QJsonDocument::fromJson(body).object(), QJsonDocument::fromJson(expected).object());
        QVERIFY(!body.contains('\n')); // compact
    }

    void decodeClean_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text"); // "!" for a decode error
        QTest::addColumn<bool>("cleaned");
        // The text comes back exactly as sent, spaces included; this function does not trim.
        QTest::newRow("cleaned") << QByteArray("{\"text\":\" Hello, world. \",\"cleaned\":true}")
                                 << QStringLiteral(" Hello, world. ") << true;
        QTest::newRow("not cleaned") << QByteArray("{\"text\":\"Hello\",\"cleaned\":false}") << QStringLiteral("Hello")
                                     << false;
        // A missing flag reads as false, and unknown members are ignored.
        QTest::newRow("no flag, other members") << QByteArray("{\"text\":\"Hello\",\"model\":7}")
                                                << QStringLiteral("Hello") << false;
        // A null flag also reads as false, but a non-Boolean flag is a decode error.
        QTest::newRow("null flag") << QByteArray("{\"text\":\"Hello\",\"cleaned\":null}") << QStringLiteral("Hello")
                                   << false;
        // A missing, null or non-string text, a non-object and an empty reply all give a decode
        // error.
        QTest::newRow("no text") << QByteArray("{\"cleaned\":true}") << QStringLiteral("!") << false;
        QTest::newRow("null text") << QByteArray("{\"text\":null}") << QStringLiteral("!") << false;
        QTest::newRow("text not a string") << QByteArray("{\"text\":5}") << QStringLiteral("!") << false;
        QTest::newRow("flag not a Boolean") << QByteArray("{\"text\":\"Hello\",\"cleaned\":\"yes\"}")
                                            << QStringLiteral("!") << false;
        QTest::newRow("array") << QByteArray("[\"Hello\"]") << QStringLiteral("!") << false;
        QTest::newRow("empty") << QByteArray() << QStringLiteral("!") << false;
    }

    void decodeClean()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QFETCH(bool, cleaned);
        const auto decoded = QORCloudInstantWire::decodeClean(reply);
        if (text == QLatin1String("!")) {
            QVERIFY(!decoded);
            QCOMPARE(decoded.error().kind, QORCloudError::Kind::decode);
            return;
        }
        QVERIFY(decoded);
        QCOMPARE(decoded.value().text, text);
        QCOMPARE(decoded.value().cleaned, cleaned);
    }

    // The request as sent: POST to v1/clean with the bearer token, JSON, an 8 s time-out.
    void request()
    {
        server().setResponse(ScriptedReply::json("{\"text\":\"Hello, world.\",\"cleaned\":true}"));
        const QString raw = QStringLiteral("hello world");
        // The result is the server's text passed through marked(). The body still says "de" from
        // the settings, not the language mode given to clean().
        QCOMPARE(cleaner(CleanupLevel::high, QStringLiteral("tok-9"), Address::loopback)
                     .clean(raw, LanguageMode::hi, CleanerStyle::technical),
                 marked(QStringLiteral("Hello, world.")));
        QCOMPARE(server().requestCount(), 1);
        const test::RecordedRequest request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/clean"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.body, QORCloudInstantWire::cleanBody(raw, CleanupLevel::high, QStringLiteral("de"),
                                                              {QStringLiteral("Murvane")}, dictationID,
                                                              AppToneCategory::email, QStringLiteral("Sign as Sam.")));
        // With no time-out given, cleaner() uses defaultTimeout, which reaches the send as 8 s.
        QCOMPARE(sentRequests().first().timeout, 8'000ms);
    }

    // Whatever goes wrong, the raw text is used; either way it is post-processed exactly once.
    void fallsBackToRawText_data()
    {
        QTest::addColumn<CleanupLevel>("level");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<Address>("address");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("result");

        const QString raw = QStringLiteral("so um hello");
        const std::optional<QString> token = QStringLiteral("tok-9");
        const ScriptedReply hello = ScriptedReply::json("{\"text\":\"Hello.\",\"cleaned\":false}");
        // cleaned:false still means the returned text is used.
        QTest::newRow("cleaned") << CleanupLevel::light << raw << token << Address::loopback << hello << true
                                 << QStringLiteral("Hello.");
        // Level off never sends; the raw text is only marked.
        QTest::newRow("level off") << CleanupLevel::off << raw << token << Address::loopback << hello << false << raw;
        // Scalars, not UTF-16 units: 12,000 emoji are 24,000 units and still go out.
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        // 12,000 emoji are 24,000 UTF-16 units but only 12,000 scalars, which is still within the
        // limit.
        QTest::newRow("12,000 scalars") << CleanupLevel::light << emoji.repeated(12'000) << token << Address::loopback
                                        << hello << true << QStringLiteral("Hello.");
        // One scalar over the limit: nothing is sent and the raw text is used.
        QTest::newRow("12,001 scalars") << CleanupLevel::light << QString(12'001, QLatin1Char('a')) << token
                                        << Address::loopback << hello << false << QString(12'001, QLatin1Char('a'));
        QTest::newRow("no token") << CleanupLevel::light << raw << std::optional<QString>() << Address::loopback
                                  << hello << false << raw;
        QTest::newRow("empty token") << CleanupLevel::light << raw << std::optional<QString>(QString())
                                     << Address::loopback << hello << false << raw;
        QTest::newRow("unusable address") << CleanupLevel::light << raw << token << Address::unusable << hello << false
                                          << raw;
        // An empty cleaned text falls back to the raw text even though the request succeeded.
        QTest::newRow("empty cleaned text") << CleanupLevel::light << raw << token << Address::loopback
                                            << ScriptedReply::json("{\"text\":\"\",\"cleaned\":true}") << true << raw;
        // A 401 is not refreshed here; the raw text is used after the single send.
        QTest::newRow("401 (no refresh here)") << CleanupLevel::light << raw << token << Address::loopback
                                               << ScriptedReply::json("{\"text\":\"Hello.\"}", 401) << true << raw;
        QTest::newRow("503") << CleanupLevel::light << raw << token << Address::loopback
                             << ScriptedReply::json("{\"error\":\"busy\"}", 503) << true << raw;
        QTest::newRow("not a clean reply") << CleanupLevel::light << raw << token << Address::loopback
                                           << ScriptedReply::text("Hello.") << true << raw;
        QTest::newRow("dropped") << CleanupLevel::light << raw << token << Address::loopback << ScriptedReply::dropped()
                                 << true << raw;
        QTest::newRow("timed out") << CleanupLevel::light << raw << token << Address::loopback << ScriptedReply::silent()
                                   << true << raw;
    }

    void fallsBackToRawText()
    {
        QFETCH(CleanupLevel, level);
        QFETCH(QString, raw);
        QFETCH(std::optional<QString>, token);
        QFETCH(Address, address);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, sent);
        QFETCH(QString, result);
        server().setResponse(reply);
        // The 8 s limit, shortened: a silent server stands for one that never answers in time.
        QCOMPARE(cleaner(level, token, address, 200ms).clean(raw, LanguageMode::en, CleanerStyle::simple),
                 marked(result));
        // Only rows that pass the local checks (level, length, token, address) reach the send, and
        // each of those sends exactly once.
        QCOMPARE(sentRequests().size(), sent ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(QORCloudTextCleanerTest)
#include "QORCloudTextCleanerTest.moc"
