/*
 * Works out how many seconds to pause an engine after a 429. retryDelay tries, in order, a
 * Retry-After header, a "try again in …" phrase in the JSON error message, and then the larger of
 * the two reset headers. Any value it reads is clamped to 5 s–24 h, and 300 s is used when nothing
 * can be read. seconds reads either a plain number or an h/m/s/ms duration such as "1m30.5s", both
 * through the C-locale number reader.
 */
#include "Providers/ChatCompletions/RateLimitParser.h"

#include "Support/IcuRegex.h"
#include "Support/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace murvane::RateLimitParser {

namespace {

constexpr double minimumDelay = 5;
constexpr double maximumDelay = 86'400;
constexpr double unknownDelay = 300;

// When both headers are present the larger one wins, so the pause covers both the request limit
// and the token limit.
const std::array<QString, 2> resetHeaders{QStringLiteral("x-ratelimit-reset-requests"),
                                          QStringLiteral("x-ratelimit-reset-tokens")};

// (capture group, seconds) for the hours, minutes, seconds and milliseconds parts of a duration.
constexpr std::array<std::pair<int, double>, 4> durationUnits{{{1, 3600}, {2, 60}, {3, 1}, {4, 0.001}}};

// "m" followed by "s" is milliseconds ("610ms"), not minutes.
const QString durationPattern = QStringLiteral(
    R"(^(?:(\d+(?:\.\d+)?)h)?(?:(\d+(?:\.\d+)?)m(?!s))?(?:(\d+(?:\.\d+)?)s)?(?:(\d+(?:\.\d+)?)ms)?$)");
// Captures the run of duration parts after "try again in", with no spaces between them. For
// example, "Please try again in 1m2.5s." captures "1m2.5s".
const QString messagePattern = QStringLiteral(R"(try again in ((?:\d+(?:\.\d+)?(?:ms|[hms]))+))");

// For example, 0.61 becomes 5, and 100000 becomes 86400.
double clamped(double value)
{
    if (value < minimumDelay)
        return minimumDelay;
    if (value > maximumDelay)
        return maximumDelay;
    return value;
}

// Tabs and Unicode space separators, such as the no-break space, count as spaces here.
bool isSpaceSeparatorOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedOfSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceSeparatorOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceSeparatorOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// A whole-text conversion in the C locale, independent of the user's decimal separator.
std::optional<double> wholeNumber(const QString &text)
{
    // Leading whitespace is refused because strtod would skip it. The whole text must be used up,
    // so "12s" is not a number here and is left to the duration pattern.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Created once for the process, so "1.5" reads with a decimal point whatever number locale the
    // user has.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

// A duration that reads as not-a-number counts as not read.
std::optional<double> usableSeconds(const QString &text)
{
    const auto value = seconds(text);
    // strtod accepts "nan", which would otherwise pass as a number of seconds.
    if (!value || std::isnan(*value))
        return std::nullopt;
    return value;
}

std::optional<QString> errorMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

} // namespace

// A bare number is seconds, so "30" gives 30. Otherwise each part that matches is summed: "1h2m3s"
// gives 3600 + 120 + 3 = 3723, and "610ms" gives 0.61.
std::optional<double> seconds(const QString &duration)
{
    const QString text = trimmedOfSpaces(duration);
    if (const auto number = wholeNumber(text))
        return number;

    static const auto regex = IcuRegex::compile(durationPattern);
    // If the pattern does not compile, only bare numbers are read.
    if (!regex)
        return std::nullopt;
    const auto match = regex->firstMatch(text);
    if (!match)
        return std::nullopt;
    double sum = 0;
    bool contributed = false;
    for (const auto &[group, unitSeconds] : durationUnits) {
        // A group that took no part in the match has a negative start and is skipped.
        if (group >= match->groupStarts.size() || match->groupStarts[group] < 0)
            continue;
        if (const auto number = wholeNumber(match->group(group))) {
            sum += *number * unitSeconds;
            contributed = true;
        }
    }
    // Every part of the pattern is optional, so empty text matches with no parts; that gives none
    // here, not 0.
    if (!contributed)
        return std::nullopt;
    return sum;
}

double retryDelay(const QHash<QString, QString> &headers, const std::optional<QByteArray> &body)
{
    // Lowering the keys makes the header lookup case-insensitive. Two names that differ only in
    // case keep just one of their values.
    QHash<QString, QString> lowered;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        lowered.insert(it.key().toLower(), it.value());

    const auto retryAfter = lowered.constFind(QStringLiteral("retry-after"));
    if (retryAfter != lowered.cend()) {
        // A Retry-After in HTTP-date form does not read as seconds, so it falls through to the
        // next source.
        if (const auto value = usableSeconds(*retryAfter))
            return clamped(*value);
    }

    if (body) {
        static const auto regex = IcuRegex::compile(messagePattern, IcuRegex::Option::caseInsensitive);
        // The body must be a JSON object with a string error.message; a message such as "try again
        // in 7.66s" gives 7.66.
        if (const auto message = errorMessage(*body); message && regex) {
            if (const auto match = regex->firstMatch(*message)) {
                if (const auto value = usableSeconds(match->group(1)))
                    return clamped(*value);
            }
        }
    }

    std::optional<double> largest;
    // For example, requests "2s" and tokens "1m0s" give 60.
    for (const QString &name : resetHeaders) {
        const auto header = lowered.constFind(name);
        if (header == lowered.cend())
            continue;
        if (const auto value = usableSeconds(*header))
            largest = largest ? std::max(*largest, *value) : *value;
    }
    // The fallback of 300 is returned without clamping, and it already lies inside the range.
    return largest ? clamped(*largest) : unknownDelay;
}

} // namespace murvane::RateLimitParser
