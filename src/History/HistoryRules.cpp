#include "History/HistoryRules.h"

#include "Support/TextWords.h"
#include "Support/UnicodeText.h"

#include <QLocale>

#include <cmath>
#include <map>

namespace murvane {

namespace {

// Day and month names in English and 24-hour times, whatever the user's language.
const QLocale &displayLocale()
{
    static const QLocale locale = QLocale::c();
    return locale;
}

QString wordPart(qsizetype words)
{
    return QString::number(words) + (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

bool isQueryBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString CueFormatter::timeOfDay(const QDateTime &createdAt, const QTimeZone &zone)
{
    return displayLocale().toString(createdAt.toTimeZone(zone), QStringLiteral("HH:mm"));
}

QString CueFormatter::dayHeader(const QDateTime &day, const QDateTime &now, const QTimeZone &zone)
{
    const QDate date = day.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (date == today)
        return QStringLiteral("Today");
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return displayLocale().toString(date, QStringLiteral("ddd d MMM"));
}

QString CueFormatter::daySummary(const QList<HistoryEntry> &entries)
{
    qsizetype words = 0;
    for (const HistoryEntry &entry : entries)
        words += TextWords::wordCount(entry.text);
    const qsizetype count = entries.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" dictation") : QStringLiteral(" dictations"))
        + QStringLiteral(" · ") + wordPart(words);
}

std::optional<QString> CueFormatter::length(std::optional<double> seconds)
{
    // Beyond this the whole seconds do not fit a 64-bit integer; such a take shows no length.
    constexpr double largest = 9.2e18;
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > largest)
        return std::nullopt;
    const qint64 rounded = std::llround(*seconds);
    if (rounded < 1)
        return std::nullopt;
    return QStringLiteral("%1:%2").arg(rounded / 60).arg(rounded % 60, 2, 10, QLatin1Char('0'));
}

QString CueFormatter::meta(const HistoryEntry &entry)
{
    const QString words = wordPart(TextWords::wordCount(entry.text));
    if (const std::optional<QString> taken = length(entry.durationSeconds))
        return *taken + QStringLiteral(" · ") + words;
    return words;
}

QDateTime CueGrouping::startOfDay(const QDateTime &moment, const QTimeZone &zone)
{
    return moment.toTimeZone(zone).date().startOfDay(zone);
}

QList<DayGroup> CueGrouping::byDay(const QList<HistoryEntry> &entries, const QTimeZone &zone)
{
    // Keyed by the local date: two moments of one day always meet, even on a 23- or 25-hour day.
    std::map<QDate, QList<HistoryEntry>, std::greater<>> days;
    for (const HistoryEntry &entry : entries)
        days[entry.createdAt.toTimeZone(zone).date()].append(entry);
    QList<DayGroup> groups;
    groups.reserve(qsizetype(days.size()));
    for (auto &[date, items] : days)
        groups.append({date.startOfDay(zone), std::move(items)});
    return groups;
}

QString CueSearch::trimmedQuery(const QString &query)
{
    qsizetype first = 0;
    qsizetype last = query.size();
    while (first < last && isQueryBlank(query.at(first)))
        ++first;
    while (last > first && isQueryBlank(query.at(last - 1)))
        --last;
    return query.mid(first, last - first);
}

QString CueSearch::folded(const QString &text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    }
    return kept.toCaseFolded();
}

bool CueSearch::contains(const QString &foldedText, const QString &foldedQuery)
{
    return foldedQuery.isEmpty() || foldedText.contains(foldedQuery);
}

QList<HistoryEntry> CueSearch::filter(const QList<HistoryEntry> &entries, const QString &query)
{
    const QString needle = folded(trimmedQuery(query));
    if (needle.isEmpty())
        return entries;
    QList<HistoryEntry> found;
    for (const HistoryEntry &entry : entries) {
        if (contains(folded(entry.text), needle) || (entry.rawText && contains(folded(*entry.rawText), needle)))
            found.append(entry);
    }
    return found;
}

std::optional<QString> CueEditor::outcome(const QString &original, const QString &edited)
{
    const QString stored = original.normalized(QString::NormalizationForm_C);
    // A draft the user left as it was is no edit, even when the stored text has blanks at its ends.
    if (edited.normalized(QString::NormalizationForm_C) == stored)
        return std::nullopt;
    const QString trimmed = UnicodeText::trimmed(edited);
    if (trimmed.isEmpty() || trimmed.normalized(QString::NormalizationForm_C) == stored)
        return std::nullopt;
    return trimmed;
}

} // namespace murvane
