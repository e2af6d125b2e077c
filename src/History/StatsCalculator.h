#pragma once
// The home page's numbers over the history (words in the last seven days, day streak, speaking
// rate) and the system's one rule for counting and splitting words.

#include "History/HistoryEntry.h"
#include "Support/TextWords.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace murvane {

struct StatsCalculator {
    QList<HistoryEntry> entries; // any order
    QDateTime now;
    QTimeZone timeZone;          // where calendar days begin and end

    static qsizetype wordCount(const QString &text) { return TextWords::wordCount(text); }
    static QStringList words(const QString &text) { return TextWords::words(text); }

    // Words of the entries at or after the same clock time seven calendar days before now.
    qsizetype wordsThisWeek() const;
    // Consecutive calendar days with an entry, ending today or, if today has none, yesterday.
    int dayStreak() const;
    // Words per minute over the entries with a duration; nothing without timed entries.
    std::optional<double> averageWPM() const;
};

} // namespace murvane
