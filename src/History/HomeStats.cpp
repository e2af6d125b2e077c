/*
 * Computes the home figures by cutting the newest-first entries into windows counted in calendar
 * days back from now in the given zone, then handing each window to StatsCalculator for its
 * average speed. The time saved sums only this week's entries that have a positive, finite
 * duration, and weighs their words at typing speed against the seconds spoken. The daily series
 * first makes one slot per day whose start exists in the zone, then adds each entry's words to the
 * slot of its own date.
 */
#include "History/HomeStats.h"

#include "History/StatsCalculator.h"
#include "History/ZoneClock.h"
#include "Support/TextWords.h"

#include <QHash>

#include <cmath>

namespace murvane {

namespace {

// The speed spoken time is weighed against: 120 words take 3 minutes to type.
constexpr double typingWordsPerMinute = 40;

// Calendar arithmetic, so across a daylight-saving change the clock time stays the same.
QDateTime daysBack(const QDateTime &now, const QTimeZone &zone, int days)
{
    // An invalid zone or moment gives an invalid result, which each caller turns into an empty
    // week.
    if (!zone.isValid() || !now.isValid())
        return {};
    // Adding days to the zoned moment keeps the clock time, so across a daylight-saving change
    // seven days back lies 167 or 169 hours before, not 168.
    return now.toTimeZone(zone).addDays(-days);
}

std::optional<qint64> roundedAverage(const QList<HistoryEntry> &entries, const HomeStats &stats)
{
    const std::optional<double> average = StatsCalculator{entries, stats.now, stats.timeZone}.averageWPM();
    if (!average)
        return std::nullopt;
    // Halves round away from zero: 47.5 gives 48.
    return std::llround(*average);
}

} // namespace

QList<HistoryEntry> HomeStats::thisWeek() const
{
    const QDateTime from = daysBack(now, timeZone, 7);
    QList<HistoryEntry> found;
    if (!from.isValid())
        return found;
    for (const HistoryEntry &entry : entries) {
        if (entry.createdAt >= from)
            found.append(entry);
    }
    return found;
}

QList<HistoryEntry> HomeStats::lastWeek() const
{
    const QDateTime end = daysBack(now, timeZone, 7);
    const QDateTime start = daysBack(now, timeZone, 14);
    QList<HistoryEntry> found;
    if (!end.isValid() || !start.isValid())
        return found;
    for (const HistoryEntry &entry : entries) {
        if (entry.createdAt >= start && entry.createdAt < end)
            found.append(entry);
    }
    return found;
}

std::optional<qint64> HomeStats::wpm() const
{
    return roundedAverage(entries, *this);
}

std::optional<qint64> HomeStats::wpmDelta() const
{
    const std::optional<qint64> current = roundedAverage(thisWeek(), *this);
    if (!current)
        return std::nullopt;
    const std::optional<qint64> before = roundedAverage(lastWeek(), *this);
    if (!before)
        return std::nullopt;
    // Each week is rounded before the subtraction: 52.4 and 49.6 give 52 − 50 = 2.
    return *current - *before;
}

QString HomeStats::timeSavedText() const
{
    const QString none = QStringLiteral("—");
    qsizetype words = 0;
    double spoken = 0;
    bool timed = false;
    for (const HistoryEntry &entry : thisWeek()) {
        // The negated comparison also rejects NaN, so a missing, zero, negative, NaN or infinite
        // length adds neither words nor seconds.
        if (!entry.durationSeconds || !(*entry.durationSeconds > 0) || !std::isfinite(*entry.durationSeconds))
            continue;
        timed = true;
        words += TextWords::wordCount(entry.text);
        spoken += *entry.durationSeconds;
    }
    if (!timed)
        return none;
    const double typing = double(words) / typingWordsPerMinute * 60.0;
    // 300 words take 450 s to type; spoken in 150 s they give (450 − 150) / 60 = 5 min.
    const qint64 minutes = std::llround((typing - spoken) / 60.0);
    if (minutes <= 0)
        return none;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = minutes / 60;
    // 89 minutes gives 1 hour and a rest of 29, read "1 h 29 min".
    const qint64 rest = minutes - 60 * hours;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" h");
    return QString::number(hours) + QStringLiteral(" h ") + QString::number(rest) + QStringLiteral(" min");
}

QString ReadoutSentence::format(qint64 value)
{
    // Grouped by hand: no locale's rules or separators get in.
    const bool negative = value < 0;
    QString digits = QString::number(value);
    if (negative)
        digits.remove(0, 1);
    // Commas go in from the right: "1234567" takes one at 4, then at 1, giving 1,234,567; with the
    // sign still in, "-123456" would read "-,123,456".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QList<DayWords> DailyWordCounts::last30(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone)
{
    QList<DayWords> points;
    if (!zone.isValid() || !now.isValid())
        return points;
    ZoneClock clock(zone);
    const QDate today = clock.date(now);
    QHash<QDate, qsizetype> index;
    // Offsets −29 through 0 put today last; a day whose start the zone cannot give is skipped, so
    // fewer than 30 points can come back.
    for (int offset = -29; offset <= 0; ++offset) {
        const QDate date = today.addDays(offset);
        const QDateTime start = date.startOfDay(zone);
        if (!date.isValid() || !start.isValid())
            continue;
        index.insert(date, points.size());
        points.append({start, 0});
    }
    if (points.isEmpty())
        return points;
    const QDateTime first = points.first().day;
    for (const HistoryEntry &entry : entries) {
        // Entries before the first day's start are dropped at once; the rest are found by their
        // date in the zone, and a date past today finds no slot.
        if (!entry.createdAt.isValid() || entry.createdAt < first)
            continue;
        const auto found = index.constFind(clock.date(entry.createdAt));
        if (found != index.cend())
            points[*found].words += TextWords::wordCount(entry.text);
    }
    return points;
}

} // namespace murvane
