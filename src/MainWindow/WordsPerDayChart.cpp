/*
 * Turns a list of daily word counts into what the chart view reads: point, grid and label
 * positions as plot fractions, plus a spoken summary. setPoints stores the series and its three
 * axis labels. It then emits only the signals whose derived value really changed, by comparing
 * each value before and after. The points, grid, labels and summary are recomputed on every read
 * from those two members. The y scale comes from top(), so a new busiest day also moves the points
 * and the grid.
 */
#include "MainWindow/WordsPerDayChart.h"

#include "History/HistoryRules.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {

double xOf(qsizetype index, qsizetype count)
{
    // A single point sits at 0, which avoids dividing by zero; with 30 points, index 15 gets 15/29
    // ≈ 0.517.
    return count > 1 ? double(index) / double(count - 1) : 0.0;
}

std::optional<DayWords> lastOf(const QList<DayWords> &series)
{
    return series.isEmpty() ? std::nullopt : std::optional(series.last());
}

} // namespace

WordsPerDayChart::WordsPerDayChart(QObject *parent)
    : QObject(parent)
{
}

void WordsPerDayChart::setPoints(const QList<DayWords> &points, const QTimeZone &zone)
{
    const QList<Label> labels = axisLabels(points, zone);
    // Identical input changes nothing, so no signal fires.
    if (points == m_series && labels == m_labels)
        return;
    // Grid and summary are derived from the series, so a new series may leave them equal;
    // capturing them first lets each signal fire only on a real change.
    const QVariantList gridBefore = grid();
    const QString summaryBefore = accessibleSummary();
    const bool pointsMoved = points != m_series;
    const bool labelsMoved = labels != m_labels;
    m_series = points;
    m_labels = labels;
    if (pointsMoved)
        emit pointsChanged();
    if (grid() != gridBefore)
        emit gridChanged();
    if (labelsMoved)
        emit labelsChanged();
    if (accessibleSummary() != summaryBefore)
        emit accessibleSummaryChanged();
}

double WordsPerDayChart::top(const QList<DayWords> &series)
{
    // Starting at 1 keeps top at least 1.1 for an empty or all-zero series, so the divisions by
    // scale and the log10 in gridValues stay defined; a busiest day of 1000 gives 1100.
    qsizetype busiest = 1;
    for (const DayWords &point : series)
        busiest = std::max(busiest, point.words);
    return double(busiest) * 1.1;
}

QList<double> WordsPerDayChart::gridValues(double top)
{
    // A step of 1, 2 or 5 times a power of ten that gives at most about three intervals.
    const double rough = top / 3.0;
    // For top 1100: rough ≈ 366.7, floor(log10) = 2, magnitude 100; for top 1.1: rough ≈ 0.367,
    // magnitude 0.1.
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    // The factor 10 always reaches rough, since magnitude is at most rough and rough is below ten
    // times it; top 1100 tries 100 and 200, then settles on 500.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= rough)
            break;
    }
    QList<double> values;
    // The small tolerance keeps a value that should equal top from being dropped by rounding; step
    // 500 under top 1100 yields 0, 500, 1000.
    for (double value = 0; value <= top + 1e-9; value += step)
        values.append(value);
    return values;
}

QString WordsPerDayChart::label(const QDateTime &day, const std::optional<DayWords> &last, const QTimeZone &zone)
{
    // Only a label whose day equals the series' last day gets the count; every other label is a
    // short date in the given zone.
    if (last && day == last->day)
        return QStringLiteral("Today · ") + ReadoutSentence::format(last->words);
    return CueFormatter::shortDate(day.toTimeZone(zone).date(), false);
}

WordsPerDayChart::Anchor WordsPerDayChart::anchor(const QDateTime &day, const QDateTime &first,
                                                  const std::optional<DayWords> &last)
{
    // First is checked before last, so in a one-point series the lone label anchors leading even
    // though it is also the last day.
    if (day == first)
        return Anchor::leading;
    if (last && day == last->day)
        return Anchor::trailing;
    return Anchor::center;
}

QString WordsPerDayChart::accessibilitySummary(const std::optional<DayWords> &last)
{
    if (!last)
        return QStringLiteral("Words per day, last 30 days");
    return QStringLiteral("Words per day, last 30 days, today ") + QString::number(last->words);
}

QList<WordsPerDayChart::Label> WordsPerDayChart::axisLabels(const QList<DayWords> &series, const QTimeZone &zone)
{
    QList<Label> labels;
    if (series.isEmpty())
        return labels;
    const std::optional<DayWords> last = lastOf(series);
    const QDateTime first = series.first().day;
    const qsizetype count = series.size();
    // For 30 points the marks are indices 0, 15 and 29; short series repeat them: one point gives
    // three copies of index 0, two points give 0, 1, 1.
    for (const qsizetype index : {qsizetype(0), count / 2, count - 1}) {
        const QDateTime day = series.at(index).day;
        labels.append({label(day, last, zone), xOf(index, count), anchor(day, first, last)});
    }
    return labels;
}

QVariantList WordsPerDayChart::points() const
{
    // Each y is words divided by top, so the busiest day reaches 1/1.1 ≈ 0.91 of the height and
    // never touches the top edge.
    const double scale = top(m_series);
    QVariantList list;
    for (qsizetype i = 0; i < m_series.size(); ++i) {
        list.append(QVariantMap{{QStringLiteral("x"), xOf(i, m_series.size())},
                                {QStringLiteral("y"), double(m_series.at(i).words) / scale}});
    }
    return list;
}

QVariantList WordsPerDayChart::grid() const
{
    const double scale = top(m_series);
    QVariantList list;
    // With top 1100 the grid fractions are 0, ≈0.455 and ≈0.909.
    for (const double value : gridValues(scale))
        list.append(value / scale);
    return list;
}

QVariantList WordsPerDayChart::labels() const
{
    QVariantList list;
    for (const Label &label : m_labels) {
        // Maps the enum to the strings the labels property promises to the view.
        const char *anchor = label.anchor == Anchor::leading ? "leading" : label.anchor == Anchor::trailing ? "trailing" : "center";
        list.append(QVariantMap{{QStringLiteral("text"), label.text},
                                {QStringLiteral("x"), label.x},
                                {QStringLiteral("anchor"), QString::fromLatin1(anchor)}});
    }
    return list;
}

QString WordsPerDayChart::accessibleSummary() const
{
    // The summary quotes the last point's count, or omits it when the series is empty.
    return accessibilitySummary(lastOf(m_series));
}

} // namespace murvane
