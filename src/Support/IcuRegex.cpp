#include "Support/IcuRegex.h"

#include "Support/Log.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <vector>

namespace murvane {

namespace {

// Read-only alias of the QString's UTF-16 buffer: no copy, valid while `text` lives.
icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

// ICU counts its limit in ticks of 10,000 matching steps, summed over one find(). A linear
// pattern takes a few dozen steps per character; backtracking that grows with the square of a
// run passes this budget long before it takes a noticeable time.
int32_t stepBudget(const icu::UnicodeString &input)
{
    constexpr int32_t baseTicks = 100;  // about a million steps: any short text
    constexpr int32_t charsPerTick = 50; // 200 steps per character
    return baseTicks + input.length() / charsPerTick;
}

std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern &pattern, const icu::UnicodeString &input)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status))
        return nullptr;
    matcher->setTimeLimit(stepBudget(input), status);
    if (U_FAILURE(status))
        return nullptr;
    return matcher;
}

IcuRegex::Match currentMatch(icu::RegexMatcher &matcher, const QString &text)
{
    IcuRegex::Match match;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groupCount = matcher.groupCount();
    match.groups.reserve(groupCount + 1);
    match.groupStarts.reserve(groupCount + 1);
    for (int32_t group = 0; group <= groupCount; ++group) {
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        if (U_FAILURE(status) || start < 0 || end < start || end > text.size()) {
            status = U_ZERO_ERROR;
            match.groups.append(QString());
            match.groupStarts.append(-1);
            continue;
        }
        match.groups.append(text.mid(start, end - start));
        match.groupStarts.append(start);
    }
    match.start = match.groupStarts.value(0, 0);
    match.length = match.groups.value(0).size();
    return match;
}

// The text with each match replaced by what `transform` returns for it, built front to back into
// `result` (its buffer kept); false when the text stays as it is.
bool replacedInto(const QString &text, const QList<IcuRegex::Match> &matches, const IcuRegex::Transform &transform,
                  QString &result)
{
    if (matches.isEmpty())
        return false;
    // The transforms still see the matches last to first.
    std::vector<std::optional<QString>> replacements(size_t(matches.size()));
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const IcuRegex::Match &match = matches[i];
        if (match.start >= 0 && match.start + match.length <= text.size())
            replacements[size_t(i)] = transform(match);
    }
    result.resize(0);
    result.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const IcuRegex::Match &match = matches[i];
        const std::optional<QString> &replacement = replacements[size_t(i)];
        if (!replacement || match.start < copied)
            continue;
        result.append(QStringView(text).sliced(copied, match.start - copied));
        result.append(*replacement);
        copied = match.start + match.length;
    }
    result.append(QStringView(text).sliced(copied));
    return result != text;
}

} // namespace

IcuRegex::IcuRegex(QString pattern, std::shared_ptr<const icu::RegexPattern> compiled)
    : m_pattern(std::move(pattern))
    , m_compiled(std::move(compiled))
{
}

std::optional<IcuRegex> IcuRegex::compile(const QString &pattern, Options options)
{
    uint32_t flags = 0;
    if (options.testFlag(Option::caseInsensitive))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.testFlag(Option::multiline))
        flags |= UREGEX_MULTILINE;
    if (options.testFlag(Option::dotAll))
        flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::shared_ptr<const icu::RegexPattern> compiled(
        icu::RegexPattern::compile(alias(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return std::nullopt;
    return IcuRegex(pattern, std::move(compiled));
}

QString IcuRegex::escaped(const QString &literal)
{
    // A backslash before any ASCII character that is not a letter or digit makes it literal in
    // ICU syntax; letters and digits (and everything beyond ASCII) are literal already.
    QString result;
    result.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        const char16_t unit = c.unicode();
        const bool asciiWord = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')
            || (unit >= u'0' && unit <= u'9');
        if (unit < 0x80 && !asciiWord)
            result.append(QLatin1Char('\\'));
        result.append(c);
    }
    return result;
}

bool IcuRegex::contains(const QString &text) const
{
    return firstMatch(text).has_value();
}

std::optional<IcuRegex::Match> IcuRegex::firstMatch(const QString &text) const
{
    const icu::UnicodeString input = alias(text);
    const auto matcher = matcherFor(*m_compiled, input);
    if (!matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    return currentMatch(*matcher, text);
}

QList<IcuRegex::Match> IcuRegex::allMatches(const QString &text) const
{
    QList<Match> matches;
    collectMatches(text, nullptr, matches);
    return matches;
}

bool IcuRegex::collectMatches(const QString &text, const QList<Region> *regions, QList<Match> &matches) const
{
    const icu::UnicodeString input = alias(text);
    const auto matcher = matcherFor(*m_compiled, input);
    if (!matcher)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    if (!regions) {
        while (matcher->find(status) && U_SUCCESS(status))
            matches.append(currentMatch(*matcher, text));
    } else {
        matcher->useTransparentBounds(true);
        matcher->useAnchoringBounds(false);
        for (const Region &region : *regions) {
            if (region.start < 0 || region.end > text.size() || region.start >= region.end)
                continue;
            matcher->region(int32_t(region.start), int32_t(region.end), status);
            while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status))
                matches.append(currentMatch(*matcher, text));
            if (U_FAILURE(status))
                break;
        }
    }
    if (status != U_REGEX_TIME_OUT)
        return true;
    // The pattern is ours or holds a user's phrase: neither it nor the text goes to the log.
    Log::coordinator().error(QStringLiteral("A text pattern ran out of time on %1 characters; the text is left as it is")
                                 .arg(text.size()));
    return false;
}

QString IcuRegex::replaceAll(const QString &text, const QString &replacement) const
{
    return replacing(text, [&replacement](const Match &) { return std::optional<QString>(replacement); });
}

QString IcuRegex::replacing(const QString &text, const Transform &transform) const
{
    QList<Match> matches;
    QString result;
    if (!collectMatches(text, nullptr, matches) || !replacedInto(text, matches, transform, result))
        return text;
    return result;
}

bool IcuRegex::replacing(const QString &text, const QList<Region> &regions, const Transform &transform,
                         QString &result) const
{
    QList<Match> matches;
    if (!collectMatches(text, &regions, matches))
        return false;
    return replacedInto(text, matches, transform, result);
}

} // namespace murvane
