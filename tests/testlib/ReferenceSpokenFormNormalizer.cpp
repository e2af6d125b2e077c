#include "testlib/ReferenceSpokenFormNormalizer.h"

#include "Corrections/TrigramSieve.h"
#include "Support/IcuRegex.h"
#include "Support/UnicodeText.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace murvane::test::ReferenceSpokenFormNormalizer {

namespace {

using Match = IcuRegex::Match;
using Transform = IcuRegex::Transform;

// Words that read as a host in front of "dot com" but never are one ("the dot com era").
const QSet<QString> &hostStopwords()
{
    static const QSet<QString> words {
        QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("this"),
        QStringLiteral("that"), QStringLiteral("it"), QStringLiteral("is"), QStringLiteral("was"),
        QStringLiteral("of"), QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("to"),
    };
    return words;
}

const QHash<QString, QString> &digitWords()
{
    static const QHash<QString, QString> digits {
        {QStringLiteral("zero"), QStringLiteral("0")}, {QStringLiteral("one"), QStringLiteral("1")},
        {QStringLiteral("two"), QStringLiteral("2")}, {QStringLiteral("three"), QStringLiteral("3")},
        {QStringLiteral("four"), QStringLiteral("4")}, {QStringLiteral("five"), QStringLiteral("5")},
        {QStringLiteral("six"), QStringLiteral("6")}, {QStringLiteral("seven"), QStringLiteral("7")},
        {QStringLiteral("eight"), QStringLiteral("8")}, {QStringLiteral("nine"), QStringLiteral("9")},
    };
    return digits;
}

const QStringList &mailProviders()
{
    static const QStringList names {
        QStringLiteral("gmail"), QStringLiteral("googlemail"), QStringLiteral("yahoo"), QStringLiteral("ymail"),
        QStringLiteral("outlook"), QStringLiteral("hotmail"), QStringLiteral("icloud"), QStringLiteral("protonmail"),
        QStringLiteral("proton"), QStringLiteral("rediffmail"), QStringLiteral("live"), QStringLiteral("aol"),
        QStringLiteral("zoho"), QStringLiteral("fastmail"),
    };
    return names;
}

// An amount ("1,250.50") and the currency word after it. Group 1 is the part of a digit-and-comma
// run in front of the amount that is not part of it ("x,5 rupees": the comma).
QString amountBefore(const QString &currency)
{
    return QStringLiteral(R"((?<![\d,])(\b(?=\d)|\d*+,++)(\d[\d,]*+(?:\.\d+)?)\s+)") + currency + QStringLiteral(R"(\b)");
}

// One rewrite: its pattern, and literals of which the text must contain at least one for the
// pattern to match at all (none: always run).
struct Step {
    std::optional<IcuRegex> regex;
    std::vector<TrigramSieve::Keys> needsOneOf;

    Step(const QString &pattern, const QStringList &literals = {})
        : regex(IcuRegex::compile(pattern, IcuRegex::Option::caseInsensitive))
    {
        for (const QString &literal : literals)
            needsOneOf.push_back(TrigramSieve::keysOf(literal));
    }
};

// Compiled once and shared read-only; a compiled ICU pattern is safe to use from any thread.
struct Steps {
    Step wwwDot {QStringLiteral(R"(\bwww\s+dot\s+)"), {QStringLiteral("www")}};
    // Each pattern that reads a run of characters starts only where the run starts (the
    // look-behind) and reads it once (possessive): tried from every start, a long run costs
    // quadratic time. Where the old \b could start inside a run, a prefix group keeps its part
    // of the run as it was.
    Step spokenDots {QStringLiteral(R"((?<![A-Za-z0-9.-])(\b(?=[A-Za-z0-9])|[A-Za-z0-9]*+[.-]++))"
                                    R"(([A-Za-z0-9][A-Za-z0-9.-]*+)\s+dot\s+)"
                                    R"((com|net|org|in|co|io|ai|dev|app|me|edu|gov|us|uk|xyz)\b)"),
                     {QStringLiteral("dot")}};
    Step emailAtTheRate {QStringLiteral(R"((?<![A-Za-z0-9._%+-])([A-Za-z0-9._%+-]++)\s+at\s+the\s+rate\s+(?:of\s+)?)"
                                        R"(([A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}))"),
                         {QStringLiteral("rate")}};
    Step emailProvider {QStringLiteral(R"((?<![A-Za-z0-9._%+-])([A-Za-z0-9._%+-]++)\s+at\s+((?:)")
                            + mailProviders().join(QLatin1Char('|')) + QStringLiteral(R"()(?:\.[A-Za-z]{2,})+)\b)"),
                        mailProviders()};
    Step spelledDigits {QStringLiteral(R"(\b(?:(?:double|triple)\s+)?(?:zero|one|two|three|four|five|six|seven|eight|nine))"
                                       R"((?:\s+(?:(?:double|triple)\s+)?(?:zero|one|two|three|four|five|six|seven|eight|nine))+\b)"),
                        digitWords().keys()};
    Step spacedDottedDigits {QStringLiteral(R"(\b\d(?:\.\s\d){2,}\b)")};
    Step joinedDottedDigits {QStringLiteral(R"(\b\d(?:\.\d){3,}\b)")};
    Step hashtags {QStringLiteral(R"(\bhashtag\s+([A-Za-z0-9_]+))"), {QStringLiteral("hashtag")}};
    Step underscores {QStringLiteral(R"(([A-Za-z0-9])\s+underscore\s+([A-Za-z0-9]))"), {QStringLiteral("underscore")}};
    Step rupees {amountBefore(QStringLiteral("rupees?")), {QStringLiteral("rupee")}};
    Step dollars {amountBefore(QStringLiteral("dollars?")), {QStringLiteral("dollar")}};
};

const Steps &steps()
{
    static const Steps shared;
    return shared;
}

// The text being rewritten. Its sieve lets a step whose words are absent skip the regex scan,
// which is most steps for most transcripts; it is rebuilt only after a step changed the text.
class Draft {
public:
    explicit Draft(QString text)
        : m_text(std::move(text))
    {
    }

    const QString &text() const { return m_text; }

    // A pattern that failed to compile leaves the text as it is.
    bool replacing(const Step &step, const Transform &transform)
    {
        if (!step.regex || !mayMatch(step))
            return false;
        QString rewritten = step.regex->replacing(m_text, transform);
        if (rewritten == m_text)
            return false;
        m_text = std::move(rewritten);
        m_sieveIsCurrent = false;
        return true;
    }

private:
    bool mayMatch(const Step &step)
    {
        if (step.needsOneOf.empty())
            return true;
        if (!m_sieveIsCurrent) {
            m_sieve.reset(m_text);
            m_sieveIsCurrent = true;
        }
        return std::any_of(step.needsOneOf.begin(), step.needsOneOf.end(),
                           [this](const TrigramSieve::Keys &keys) { return m_sieve.mayContain(keys); });
    }

    QString m_text;
    TrigramSieve m_sieve;
    bool m_sieveIsCurrent = false;
};

// 'nine double eight' → "988": "double"/"triple" repeat the next digit word; other words drop out.
QString digitString(const QString &spelled)
{
    QString digits;
    int repeat = 1;
    for (const QString &word : UnicodeText::words(UnicodeText::lowercased(spelled))) {
        if (word == QLatin1String("double")) {
            repeat = 2;
        } else if (word == QLatin1String("triple")) {
            repeat = 3;
        } else if (const auto it = digitWords().constFind(word); it != digitWords().constEnd()) {
            digits += it->repeated(repeat);
            repeat = 1;
        }
    }
    return digits;
}

QString numbersOnly(const QString &text)
{
    QString digits;
    UnicodeText::forEachCodePoint(text, [&digits](char32_t codePoint) {
        if (UnicodeText::isNumber(codePoint))
            digits += QString::fromUcs4(&codePoint, 1);
    });
    return digits;
}

void wwwDot(Draft &draft)
{
    draft.replacing(steps().wwwDot, [](const Match &) { return QStringLiteral("www."); });
}

void spokenDots(Draft &draft)
{
    const Transform join = [](const Match &match) -> std::optional<QString> {
        if (hostStopwords().contains(UnicodeText::lowercased(match.group(2))))
            return std::nullopt;
        return match.group(1) + match.group(2) + QLatin1Char('.') + match.group(3);
    };
    // The host may already hold dots, so 'example dot co dot in' needs a second pass.
    for (int pass = 0; pass < 5; ++pass) {
        if (!draft.replacing(steps().spokenDots, join))
            break;
    }
}

void emails(Draft &draft)
{
    const Transform address = [](const Match &match) -> std::optional<QString> {
        return UnicodeText::lowercased(match.group(1) + QLatin1Char('@') + match.group(2));
    };
    draft.replacing(steps().emailAtTheRate, address);
    draft.replacing(steps().emailProvider, address);
}

void spelledDigitRuns(Draft &draft)
{
    draft.replacing(steps().spelledDigits, [](const Match &match) -> std::optional<QString> {
        QString digits = digitString(match.group(0));
        if (digits.size() < 3)
            return std::nullopt;
        return digits;
    });
}

void dottedDigitRuns(Draft &draft)
{
    const Transform join = [](const Match &match) -> std::optional<QString> { return numbersOnly(match.group(0)); };
    draft.replacing(steps().spacedDottedDigits, join);
    draft.replacing(steps().joinedDottedDigits, join);
}

void hashtags(Draft &draft)
{
    draft.replacing(steps().hashtags, [](const Match &match) -> std::optional<QString> {
        return QLatin1Char('#') + match.group(1);
    });
}

void underscores(Draft &draft)
{
    draft.replacing(steps().underscores, [](const Match &match) -> std::optional<QString> {
        return match.group(1) + QLatin1Char('_') + match.group(2);
    });
}

void currencies(Draft &draft)
{
    draft.replacing(steps().rupees, [](const Match &match) -> std::optional<QString> {
        return match.group(1) + QStringLiteral("\u20B9") + match.group(2);
    });
    draft.replacing(steps().dollars, [](const Match &match) -> std::optional<QString> {
        return match.group(1) + QLatin1Char('$') + match.group(2);
    });
}

} // namespace

QString normalize(const QString &text)
{
    if (text.isEmpty())
        return text;
    Draft draft(text);
    wwwDot(draft);
    spokenDots(draft);
    emails(draft);
    spelledDigitRuns(draft);
    dottedDigitRuns(draft);
    hashtags(draft);
    underscores(draft);
    currencies(draft);
    return draft.text();
}

} // namespace murvane::test::ReferenceSpokenFormNormalizer
