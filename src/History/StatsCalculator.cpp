#include "History/StatsCalculator.h"

#include "History/ZoneClock.h"
#include "Support/TextWords.h"

#include <QSet>


namespace murvane {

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
    ZoneClock clock(timeZone);
    QSet<QDate> days;
    days.reserve(entries.size());
    for (const HistoryEntry &entry : entries) {
        if (entry.createdAt.isValid())
            days.insert(clock.date(entry.createdAt));
    }
    if (days.isEmpty())
        return 0;
    QDate day = clock.date(now);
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
