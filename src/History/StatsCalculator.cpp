#include "History/StatsCalculator.h"

#include "Support/UnicodeText.h"

#include <QSet>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace murvane {

namespace {

char32_t codePointAt(const QString &text, qsizetype index)
{
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(index + 1));
    return unit.unicode();
}

// Calls visit(start, length) for each word. Characters are grapheme clusters, so a combining mark
// after a space belongs to that space and CR LF is one character.
template <typename Visit>
void forEachWord(const QString &text, Visit &&visit)
{
    if (text.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    // Break iterators are not thread-safe; each call clones the shared prototype.
    static const std::unique_ptr<icu::BreakIterator> prototype(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone() : nullptr);

    qsizetype wordStart = -1;
    auto character = [&](qsizetype start) {
        if (UnicodeText::isWhiteSpace(codePointAt(text, start))) {
            if (wordStart >= 0)
                visit(wordStart, start - wordStart);
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = start;
        }
    };

    if (iterator) {
        const icu::UnicodeString input(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
        iterator->setText(input);
        for (int32_t start = iterator->first(); start != icu::BreakIterator::DONE && start < input.length();
             start = iterator->next())
            character(start);
    } else {
        // Without ICU's break data, fall back to code points.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
                continue;
            character(i);
        }
    }
    if (wordStart >= 0)
        visit(wordStart, text.size() - wordStart);
}

} // namespace

qsizetype StatsCalculator::wordCount(const QString &text)
{
    qsizetype count = 0;
    forEachWord(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

QStringList StatsCalculator::words(const QString &text)
{
    QStringList result;
    forEachWord(text, [&](qsizetype start, qsizetype length) { result.append(text.mid(start, length)); });
    return result;
}

qsizetype StatsCalculator::wordsThisWeek() const
{
    // Calendar arithmetic: the same wall-clock time seven days back, so a week across a
    // daylight-saving change is 167 or 169 hours long.
    const QDateTime cutoff = now.toTimeZone(timeZone).addDays(-7);
    if (!timeZone.isValid() || !cutoff.isValid())
        return 0;
    qsizetype total = 0;
    for (const HistoryEntry &entry : entries) {
        if (entry.createdAt.isValid() && entry.createdAt >= cutoff)
            total += wordCount(entry.text);
    }
    return total;
}

int StatsCalculator::dayStreak() const
{
    if (!timeZone.isValid() || !now.isValid())
        return 0;
    // Days are local dates in the zone; stepping by date never trips over a 23- or 25-hour day.
    QSet<QDate> days;
    for (const HistoryEntry &entry : entries) {
        if (entry.createdAt.isValid())
            days.insert(entry.createdAt.toTimeZone(timeZone).date());
    }
    if (days.isEmpty())
        return 0;
    QDate day = now.toTimeZone(timeZone).date();
    if (!days.contains(day)) {
        day = day.addDays(-1);
        if (!days.contains(day))
            return 0;
    }
    int streak = 0;
    while (day.isValid() && days.contains(day)) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

std::optional<double> StatsCalculator::averageWPM() const
{
    double seconds = 0;
    qsizetype words = 0;
    bool timed = false;
    for (const HistoryEntry &entry : entries) {
        if (!entry.durationSeconds || !(*entry.durationSeconds > 0))
            continue;
        timed = true;
        seconds += *entry.durationSeconds;
        words += wordCount(entry.text);
    }
    if (!timed || !(seconds > 0))
        return std::nullopt;
    return double(words) / (seconds / 60.0);
}

} // namespace murvane
