#pragma once
// The home page's weekly figures over the history (speaking speed, its change against the week
// before, the time saved against typing), its one number format, and the words of each of the
// last 30 days. Pure values: computed afresh on every read.

#include "History/HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace murvane {

struct HomeStats {
    QList<HistoryEntry> entries; // newest first
    QDateTime now;
    QTimeZone timeZone;

    // From the same clock time seven calendar days back, with no upper bound.
    QList<HistoryEntry> thisWeek() const;
    // The seven calendar days before those: at or after 14 days back, before 7 days back.
    QList<HistoryEntry> lastWeek() const;
    qsizetype dictationsThisWeek() const { return thisWeek().size(); }
    // Rounded words per minute over the whole history; nothing without a timed entry.
    std::optional<qint64> wpm() const;
    // This week's rounded speed minus last week's; nothing when either week has none.
    std::optional<qint64> wpmDelta() const;
    // "8 min", "1 h", "1 h 29 min" saved against typing at 40 words a minute this week; "—" when
    // nothing was saved or nothing was timed.
    QString timeSavedText() const;
};

namespace ReadoutSentence {
// Decimal digits grouped by thousands with ",": 1234567 reads 1,234,567.
QString format(qint64 value);
} // namespace ReadoutSentence

struct DayWords {
    QDateTime day; // the start of the calendar day
    qsizetype words = 0;

    friend bool operator==(const DayWords &, const DayWords &) = default;
};

namespace DailyWordCounts {
// The words of each of the 30 calendar days ending today, oldest first; an entry counts on the
// day it was made, entries dated after now included.
QList<DayWords> last30(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone);
} // namespace DailyWordCounts

} // namespace murvane
