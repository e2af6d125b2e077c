#include "Corrections/SpokenFormNormalizer.h"

#include "Support/IcuRegex.h"
#include "Support/UnicodeText.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace murvane::SpokenFormNormalizer {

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

// What lets a rewrite match at all: one of its words, or for the dotted digit runs a digit
// followed by a dot. Every match contains one, so a rewrite runs only around them.
enum Trigger : quint32 {
    www = 1u << 0,
    dot = 1u << 1,
    rate = 1u << 2,
    mailProvider = 1u << 3,
    digitWord = 1u << 4,
    dottedDigit = 1u << 5,
    hashtag = 1u << 6,
    underscore = 1u << 7,
    rupee = 1u << 8,
    dollar = 1u << 9,
    anyTrigger = (1u << 10) - 1,
};

// The trigger words are 3 to 10 letters long; a word of lower-case ASCII letters packs into a
// number, five bits a letter, so the scan looks words up without making strings.
constexpr qsizetype shortestTrigger = 3;
constexpr qsizetype longestTrigger = 10;

quint64 packedWord(QStringView word)
{
    quint64 packed = 0;
    for (const QChar c : word) {
        const char16_t unit = c.unicode() | 0x20; // ASCII letters to lower case
        if (unit < u'a' || unit > u'z')
            return 0;
        packed = (packed << 5) | quint64(unit - u'a' + 1);
    }
    return packed;
}

// Sorted by packed word.
const std::vector<std::pair<quint64, quint32>> &triggerWords()
{
    static const std::vector<std::pair<quint64, quint32>> words = [] {
        QHash<QString, quint32> byWord {
            {QStringLiteral("www"), www},
            {QStringLiteral("dot"), dot},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("hashtag"), hashtag},
            {QStringLiteral("underscore"), underscore},
            {QStringLiteral("rupee"), rupee},
            {QStringLiteral("rupees"), rupee},
            {QStringLiteral("dollar"), dollar},
            {QStringLiteral("dollars"), dollar},
        };
        for (const QString &name : mailProviders())
            byWord[name] |= mailProvider;
        for (auto it = digitWords().cbegin(); it != digitWords().cend(); ++it)
            byWord[it.key()] |= digitWord;
        std::vector<std::pair<quint64, quint32>> result;
        for (auto it = byWord.cbegin(); it != byWord.cend(); ++it) {
            Q_ASSERT(it.key().size() >= shortestTrigger && it.key().size() <= longestTrigger);
            result.emplace_back(packedWord(it.key()), it.value());
        }
        std::sort(result.begin(), result.end());
        return result;
    }();
    return words;
}

quint32 triggersOf(QStringView word)
{
    if (word.size() < shortestTrigger || word.size() > longestTrigger)
        return 0;
    const quint64 packed = packedWord(word);
    if (packed == 0)
        return 0;
    const auto &words = triggerWords();
    const auto found = std::lower_bound(words.begin(), words.end(), std::pair<quint64, quint32>(packed, 0));
    return found != words.end() && found->first == packed ? found->second : 0;
}

// Characters that fold to ASCII letters under the patterns' case-insensitive matching (the
// Kelvin sign is "k", the long s is "s", "ﬆ" is "st"...): a run holding one may spell a trigger
// word in disguise, so every rewrite looks at it.
bool foldsToAscii(char16_t unit)
{
    return unit == 0x212A || unit == 0x017F || unit == 0x0130 || unit == 0x1E9E || unit == 0x0149
        || (unit >= 0xFB00 && unit <= 0xFB06);
}

bool isAsciiAlnum(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
}

// A run of non-space characters. No pattern reads a space except through \s, so each part of a
// match between its spaces lies within one run, and consecutive parts in consecutive runs.
struct Run {
    qsizetype start = 0;
    qsizetype end = 0;
    quint32 triggers = 0;
};

// The runs that hold a trigger, with the triggers they hold: one pass over the text. Most runs
// hold none, so the list stays short even for a long take; `runs` keeps its buffer.
void findTriggerRuns(const QString &text, std::vector<Run> &runs)
{
    runs.clear();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        if (QChar::isSpace(units[at])) {
            ++at;
            continue;
        }
        Run run;
        run.start = at;
        qsizetype wordStart = -1;
        for (; at < size && !QChar::isSpace(units[at]); ++at) {
            const char16_t unit = units[at];
            if (isAsciiAlnum(unit)) {
                if (wordStart < 0)
                    wordStart = at;
                continue;
            }
            if (wordStart >= 0) {
                run.triggers |= triggersOf(QStringView(units + wordStart, at - wordStart));
                wordStart = -1;
            }
            if (unit == u'.' && at > run.start) {
                // A digit beyond ASCII, or half of one, may come before the dot too.
                const char16_t before = units[at - 1];
                if ((before >= u'0' && before <= u'9') || before >= 0x80)
                    run.triggers |= dottedDigit;
            } else if (foldsToAscii(unit)) {
                run.triggers |= anyTrigger;
            }
        }
        if (wordStart >= 0)
            run.triggers |= triggersOf(QStringView(units + wordStart, at - wordStart));
        run.end = at;
        if (run.triggers)
            runs.push_back(run);
    }
}

bool isSpaceAt(QStringView text, qsizetype at)
{
    return text[at].isSpace();
}

// Where the `count`th run before the one starting at `runStart` begins, then back over the spaces
// in front of it: the end of the run before those, or 0.
qsizetype endOfRunBefore(QStringView text, qsizetype runStart, int count)
{
    qsizetype at = runStart;
    for (int i = 0; i < count; ++i) {
        while (at > 0 && isSpaceAt(text, at - 1))
            --at;
        while (at > 0 && !isSpaceAt(text, at - 1))
            --at;
    }
    while (at > 0 && isSpaceAt(text, at - 1))
        --at;
    return at;
}

// The mirror image: past the `count`th run after the one ending at `runEnd` and the spaces behind
// it, the start of the next run, or the end of the text.
qsizetype startOfRunAfter(QStringView text, qsizetype runEnd, int count)
{
    const qsizetype size = text.size();
    qsizetype at = runEnd;
    for (int i = 0; i < count; ++i) {
        while (at < size && isSpaceAt(text, at))
            ++at;
        while (at < size && !isSpaceAt(text, at))
            ++at;
    }
    while (at < size && isSpaceAt(text, at))
        ++at;
    return at;
}

// One rewrite: its pattern, the trigger every match contains, and how many runs a match may
// reach before and after the run holding that trigger.
struct Step {
    std::optional<IcuRegex> regex;
    quint32 trigger;
    int runsBefore;
    int runsAfter;

    Step(const QString &pattern, quint32 trigger, int runsBefore, int runsAfter)
        : regex(IcuRegex::compile(pattern, IcuRegex::Option::caseInsensitive))
        , trigger(trigger)
        , runsBefore(runsBefore)
        , runsAfter(runsAfter)
    {
    }
};

// Compiled once and shared read-only; a compiled ICU pattern is safe to use from any thread.
struct Steps {
    Step wwwDot {QStringLiteral(R"(\bwww\s+dot\s+)"), www, 0, 1};
    // Each pattern that reads a run of characters starts only where the run starts (the
    // look-behind) and reads it once (possessive): tried from every start, a long run costs
    // quadratic time. Where the old \b could start inside a run, a prefix group keeps its part
    // of the run as it was.
    Step spokenDots {QStringLiteral(R"((?<![A-Za-z0-9.-])(\b(?=[A-Za-z0-9])|[A-Za-z0-9]*+[.-]++))"
                                    R"(([A-Za-z0-9][A-Za-z0-9.-]*+)\s+dot\s+)"
                                    R"((com|net|org|in|co|io|ai|dev|app|me|edu|gov|us|uk|xyz)\b)"),
                     dot, 1, 1};
    Step emailAtTheRate {QStringLiteral(R"((?<![A-Za-z0-9._%+-])([A-Za-z0-9._%+-]++)\s+at\s+the\s+rate\s+(?:of\s+)?)"
                                        R"(([A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}))"),
                         rate, 3, 2};
    Step emailProvider {QStringLiteral(R"((?<![A-Za-z0-9._%+-])([A-Za-z0-9._%+-]++)\s+at\s+((?:)")
                            + mailProviders().join(QLatin1Char('|')) + QStringLiteral(R"()(?:\.[A-Za-z]{2,})+)\b)"),
                        mailProvider, 2, 0};
    // A run of digit words holds a trigger at least every other run ("double" between two).
    Step spelledDigits {QStringLiteral(R"(\b(?:(?:double|triple)\s+)?(?:zero|one|two|three|four|five|six|seven|eight|nine))"
                                       R"((?:\s+(?:(?:double|triple)\s+)?(?:zero|one|two|three|four|five|six|seven|eight|nine))+\b)"),
                        digitWord, 1, 1};
    Step spacedDottedDigits {QStringLiteral(R"(\b\d(?:\.\s\d){2,}\b)"), dottedDigit, 1, 1};
    Step joinedDottedDigits {QStringLiteral(R"(\b\d(?:\.\d){3,}\b)"), dottedDigit, 0, 0};
    Step hashtags {QStringLiteral(R"(\bhashtag\s+([A-Za-z0-9_]+))"), hashtag, 0, 1};
    Step underscores {QStringLiteral(R"(([A-Za-z0-9])\s+underscore\s+([A-Za-z0-9]))"), underscore, 1, 1};
    Step rupees {amountBefore(QStringLiteral("rupees?")), rupee, 1, 0};
    Step dollars {amountBefore(QStringLiteral("dollars?")), dollar, 1, 0};
};

const Steps &steps()
{
    static const Steps shared;
    return shared;
}

// The text being rewritten. Its runs are found once and again only after a step changed the
// text; each step then scans only the stretches around its triggers, which for most transcripts
// is nothing or a few words. The runs, the stretches and the two texts keep their buffers from
// step to step: a long take's buffers are large enough that the allocator would hand them back
// to the system and fault them in again at every step.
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
        if (!step.regex)
            return false;
        findRegions(step);
        if (m_regions.isEmpty())
            return false;
        if (!step.regex->replacing(m_text, m_regions, transform, m_spare))
            return false;
        std::swap(m_text, m_spare);
        m_runsAreCurrent = false;
        return true;
    }

private:
    // From the space before the first run a match may reach to the space after the last, so
    // that neighbouring stretches overlap and merge.
    void findRegions(const Step &step)
    {
        if (!m_runsAreCurrent) {
            findTriggerRuns(m_text, m_runs);
            m_runsAreCurrent = true;
        }
        m_regions.clear();
        for (const Run &run : m_runs) {
            if (!(run.triggers & step.trigger))
                continue;
            const qsizetype start = endOfRunBefore(m_text, run.start, step.runsBefore);
            const qsizetype end = startOfRunAfter(m_text, run.end, step.runsAfter);
            if (!m_regions.isEmpty() && start <= m_regions.last().end)
                m_regions.last().end = std::max(m_regions.last().end, end);
            else
                m_regions.append({start, end});
        }
    }

    QString m_text;
    QString m_spare; // the text before the last change, its buffer reused for the next
    std::vector<Run> m_runs; // those holding a trigger
    QList<IcuRegex::Region> m_regions;
    bool m_runsAreCurrent = false;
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

} // namespace murvane::SpokenFormNormalizer
