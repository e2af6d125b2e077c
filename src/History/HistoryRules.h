#pragma once
// The rules behind the history screens, apart from any view: the texts of a dictation row and a
// day header, the split into calendar days, the search, and what an inline edit stores. Every date
// is read in the time zone passed in, which the screens take afresh on each build, so a zone
// change while the app runs moves headers and rows together.

#include "History/HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace murvane {

namespace CueFormatter {
// "HH:mm", 24-hour digits whatever the user's locale.
QString timeOfDay(const QDateTime &createdAt, const QTimeZone &zone);
// "HH:mm" of a wall-clock time already in the zone.
QString clockText(QTime time);
// "Today", "Yesterday", or the day as "Mon 3 Mar" (English names, no year).
QString dayHeader(const QDateTime &day, const QDateTime &now, const QTimeZone &zone);
// The same for a date and today's date, both already in the zone.
QString dayHeader(QDate date, QDate today);
// "Mon 3 Mar", or "3 Mar" without the weekday; empty for an invalid date.
QString shortDate(QDate date, bool withWeekday);
// "2 dictations · 1534 words": plain digits, words of the cleaned text only.
QString daySummary(const QList<HistoryEntry> &entries);
// The same from counts already made.
QString daySummary(qsizetype dictations, qsizetype words);
// "m:ss" of the whole seconds nearest the duration; nothing without a duration, under half a
// second, or for a value that is no finite number of seconds.
std::optional<QString> length(std::optional<double> seconds);
// "0:42 · 96 words", or the word part alone without a length.
QString meta(const HistoryEntry &entry);
// The same from a word count already made.
QString meta(qsizetype words, std::optional<double> durationSeconds);
// What a screen reader says for a dictation's row: "10:42, " and the text on one line, a long text
// cut after at most `spokenNameLength` characters at a word's end, with "…". The whole text stays
// readable in the row's text field.
inline constexpr qsizetype spokenNameLength = 100;
QString spokenName(const QString &time, const QString &text);
} // namespace CueFormatter

struct DayGroup {
    QDateTime day; // the start of the calendar day in the zone
    QList<HistoryEntry> items;
};

namespace CueGrouping {
// Groups by calendar day in the zone, latest day first; each day keeps the input order.
QList<DayGroup> byDay(const QList<HistoryEntry> &entries, const QTimeZone &zone);
// The start of the calendar day that holds `moment` in the zone (a day that begins inside a
// daylight-saving gap starts at its first valid moment).
QDateTime startOfDay(const QDateTime &moment, const QTimeZone &zone);
} // namespace CueGrouping

namespace CueSearch {
// The query trimmed of blanks and tabs (Unicode space separators and tab) at both ends; line
// breaks stay.
QString trimmedQuery(const QString &query);
// The form two texts are compared in: case folded, diacritics dropped, no locale rules.
QString folded(const QString &text);
// Whether a folded text holds the folded, trimmed query; an empty query matches everything.
bool contains(const QString &foldedText, const QString &foldedQuery);
// The entries whose text, or else raw text, holds the query, in input order; every entry for an
// empty query.
QList<HistoryEntry> filter(const QList<HistoryEntry> &entries, const QString &query);
} // namespace CueSearch

namespace CueEditor {
// The text to store after an edit, or nothing when the edit changes nothing: the draft as it was
// stored, an empty edit, or one that equals the stored text (canonically) once trimmed of white
// space and line breaks.
std::optional<QString> outcome(const QString &original, const QString &edited);
} // namespace CueEditor

} // namespace murvane
