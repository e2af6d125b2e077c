/*
 * Tests RateLimitParser through two data-driven Qt test pairs. One pair feeds duration text to
 * seconds() and compares the optional number of seconds. The other feeds a header map and an
 * optional JSON body to retryDelay() and compares the wait it picks. Each _data slot builds named
 * rows, and its partner slot fetches one row at a time by column name, so column names and types
 * must match within each pair. The retryDelay rows are grouped by the source expected to decide:
 * retry-after, then the error message, then the reset headers, then a fixed fallback.
 */
#include "Providers/ChatCompletions/RateLimitParser.h"

#include <QTest>

#include <cmath>

using namespace murvane;

using Headers = QHash<QString, QString>;
using Body = std::optional<QByteArray>;

namespace {

// Builds a provider-style error body with the message spliced unescaped into a JSON string, so
// rows pass only text without quotes or backslashes. Example: errorBody("slow down") gives
// {"error":{"message":"slow down","type":"tokens"}}.
QByteArray errorBody(const QByteArray &message)
{
    return R"({"error":{"message":")" + message + R"(","type":"tokens"}})";
}

} // namespace

// Holds no state; every check lives in the data rows.
class RateLimitParserTest : public QObject {
    Q_OBJECT

private slots:
    void durations_data();
    void durations();
    void retryDelay_data();
    void retryDelay();
};

void RateLimitParserTest::durations_data()
{
    QTest::addColumn<QString>("text");
    // An empty optional in this column means seconds() must report the text as unreadable, not
    // return zero.
    QTest::addColumn<std::optional<double>>("seconds");

    QTest::newRow("plain") << QStringLiteral("120") << std::optional<double>(120);
    // 1.5 × 3600 = 5400, so a fractional number is allowed before a unit.
    QTest::newRow("fractional hours") << QStringLiteral("1.5h") << std::optional<double>(5400);
    QTest::newRow("minutes and seconds") << QStringLiteral("2m30s") << std::optional<double>(150);
    // 3600 + 2 × 60 + 3 = 3723.
    QTest::newRow("all three") << QStringLiteral("1h2m3s") << std::optional<double>(3723);
    QTest::newRow("zero seconds part") << QStringLiteral("6m0s") << std::optional<double>(360);
    QTest::newRow("half second") << QStringLiteral("0.5s") << std::optional<double>(0.5);
    // Space, tab and U+00A0 are trimmed, yet the last row expects "\n30" to fail, so trimming does
    // not cover every whitespace character.
    QTest::newRow("spaces, tab and no-break space trimmed") << QStringLiteral(" \t\u00A030 ")
                                                             << std::optional<double>(30);
    // seconds() keeps the sign; retryDelay raises a negative result to its 5 s floor later.
    QTest::newRow("negative number") << QStringLiteral("-10") << std::optional<double>(-10);
    // 610 ms is 0.61 s; "ms" must be read as one unit, not as minutes followed by a stray "s".
    QTest::newRow("milliseconds") << QStringLiteral("610ms") << std::optional<double>(0.61);
    QTest::newRow("seconds and milliseconds") << QStringLiteral("1s500ms") << std::optional<double>(1.5);
    QTest::newRow("minutes, seconds, milliseconds") << QStringLiteral("1m2s20ms") << std::optional<double>(62.02);
    // A date is not a duration, so nothing is returned; retryDelay then falls through to its next
    // source.
    QTest::newRow("http date") << QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT") << std::optional<double>();
    QTest::newRow("empty") << QString() << std::optional<double>();
    QTest::newRow("decimal comma") << QStringLiteral("7,5") << std::optional<double>();
    // Units must come in hour, minute, second order; "3s2m" is rejected rather than summed.
    QTest::newRow("units out of order") << QStringLiteral("3s2m") << std::optional<double>();
    QTest::newRow("leading line break is not trimmed") << QStringLiteral("\n30") << std::optional<double>();
}

void RateLimitParserTest::durations()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, seconds);
    // The whole optional is compared, so a number where none is expected fails, and so does the
    // reverse.
    QCOMPARE(RateLimitParser::seconds(text), seconds);
}

void RateLimitParserTest::retryDelay_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<Body>("body");
    QTest::addColumn<double>("delay");

    // Lower-case header names; the rows written in other capitalisations check that lookup ignores
    // case.
    const QString retryAfter = QStringLiteral("retry-after");
    const QString resetRequests = QStringLiteral("x-ratelimit-reset-requests");
    const QString resetTokens = QStringLiteral("x-ratelimit-reset-tokens");

    // Source 1: retry-after, clamped to 5 s … 1 day.
    QTest::newRow("retry-after") << Headers{{QStringLiteral("Retry-After"), "30"}} << Body() << 30.0;
    // 0 is below the 5 s floor, so the delay becomes 5.
    QTest::newRow("retry-after zero") << Headers{{retryAfter, "0"}} << Body() << 5.0;
    QTest::newRow("retry-after exactly five") << Headers{{retryAfter, "5"}} << Body() << 5.0;
    // 200000 s is above 86400 s (one day), so it is cut to 86400.
    QTest::newRow("retry-after past a day") << Headers{{retryAfter, "200000"}} << Body() << 86400.0;
    QTest::newRow("retry-after negative") << Headers{{retryAfter, "-10"}} << Body() << 5.0;
    // "inf" reads as infinite and is clamped to one day, which keeps the finite check in
    // retryDelay() passing.
    QTest::newRow("retry-after infinite") << Headers{{retryAfter, "inf"}} << Body() << 86400.0;
    // retry-after outranks the body: 12 s wins although the message says 7m.
    QTest::newRow("retry-after beats the body")
        << Headers{{QStringLiteral("RETRY-AFTER"), "12"}} << Body(errorBody("Please try again in 7m")) << 12.0;

    // Source 2: the provider's error message.
    QTest::newRow("message") << Headers()
                             << Body(errorBody("Rate limit reached. Please try again in 7m12.5s. Visit the docs."))
                             << 432.5;
    // The "try again in" phrase is matched regardless of letter case.
    QTest::newRow("message in any case") << Headers() << Body(errorBody("Try Again In 2m")) << 120.0;
    // 0.61 s from the message is raised to the 5 s floor.
    QTest::newRow("message in milliseconds") << Headers() << Body(errorBody("Please try again in 610ms.")) << 5.0;
    // 7 + 0.61 = 7.61 s, above the floor, so kept as is.
    QTest::newRow("message in seconds and milliseconds") << Headers()
                                                         << Body(errorBody("Please try again in 7s610ms.")) << 7.61;
    // Reset headers give max(0.02, 6) = 6 s.
    QTest::newRow("reset in milliseconds") << Headers{{resetRequests, "20ms"}, {resetTokens, "6s"}} << Body() << 6.0;
    // The message outranks reset headers: 9 s, not 360 s.
    QTest::newRow("message beats reset headers")
        << Headers{{resetTokens, "6m0s"}} << Body(errorBody("try again in 9s")) << 9.0;
    // An unreadable retry-after does not end the search; the message still supplies 45 s.
    QTest::newRow("unreadable retry-after falls to the message")
        << Headers{{retryAfter, "Wed, 21 Oct 2015 07:28:00 GMT"}} << Body(errorBody("try again in 45s")) << 45.0;

    // Source 3: the reset headers, the larger wins.
    QTest::newRow("http date, then reset tokens")
        << Headers{{retryAfter, "Wed, 21 Oct 2015 07:28:00 GMT"}, {resetTokens, "7.5s"}} << Body() << 7.5;
    // max(2, 360) = 360 s.
    QTest::newRow("larger reset") << Headers{{resetRequests, "2s"}, {resetTokens, "6m0s"}} << Body() << 360.0;
    QTest::newRow("reset, names in capitals") << Headers{{QStringLiteral("X-RateLimit-Reset-Requests"), "1h"}}
                                              << Body() << 3600.0;
    // "nan" in retry-after is skipped as unreadable, so the reset header gives 7 s.
    QTest::newRow("not-a-number is not read") << Headers{{retryAfter, "nan"}, {resetRequests, "7s"}} << Body() << 7.0;
    // 0.2 s is raised to the 5 s floor, so clamping applies to reset headers too.
    QTest::newRow("small reset clamped") << Headers{{resetRequests, "0.2s"}} << Body() << 5.0;

    // Nothing usable: 300 s.
    QTest::newRow("nothing") << Headers() << Body() << 300.0;
    // Text that is not JSON is not searched for the phrase, so the 300 s fallback applies.
    QTest::newRow("body not json") << Headers() << Body("try again in 10s") << 300.0;
    // The phrase counts only inside error.message of an object; a bare error string is ignored.
    QTest::newRow("error is a string") << Headers() << Body(R"({"error":"try again in 10s"})") << 300.0;
    QTest::newRow("message without the phrase") << Headers() << Body(errorBody("slow down")) << 300.0;
    // Both resets unreadable, the empty value included, so nothing is usable and the delay is 300
    // s.
    QTest::newRow("unreadable resets") << Headers{{resetRequests, "soon"}, {resetTokens, ""}} << Body() << 300.0;
}

void RateLimitParserTest::retryDelay()
{
    QFETCH(Headers, headers);
    QFETCH(Body, body);
    QFETCH(double, delay);
    const double actual = RateLimitParser::retryDelay(headers, body);
    // Checked first so an infinite or NaN delay fails clearly, not through a numeric comparison.
    QVERIFY(std::isfinite(actual));
    // QCOMPARE on doubles is fuzzy, so sums such as 7.61 need not be bit-exact.
    QCOMPARE(actual, delay);
}

QTEST_GUILESS_MAIN(RateLimitParserTest)
#include "RateLimitParserTest.moc"
