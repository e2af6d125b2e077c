#include "History/HistoryRules.h"

#include "History/ZoneClock.h"
#include "Support/TextWords.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace murvane {

namespace {

QString wordPart(qsizetype words)
{
    return QString::number(words) + (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

bool isQueryBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isHangulSyllable(char32_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

bool isConjoiningJamo(char16_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

} // namespace

QString CueFormatter::timeOfDay(const QDateTime &createdAt, const QTimeZone &zone)
{
    return clockText(createdAt.toTimeZone(zone).time());
}

QString CueFormatter::clockText(QTime time)
{
    if (!time.isValid())
        return {};
    // Built by hand: every row needs one, and a formatter or arg() costs more than the rest of
    // the row together.
    const int hour = time.hour();
    const int minute = time.minute();
    const QChar digits[5] = {QChar(u'0' + hour / 10), QChar(u'0' + hour % 10), QChar(u':'),
                             QChar(u'0' + minute / 10), QChar(u'0' + minute % 10)};
    return QString(digits, 5);
}

QString CueFormatter::dayHeader(const QDateTime &day, const QDateTime &now, const QTimeZone &zone)
{
    return dayHeader(day.toTimeZone(zone).date(), now.toTimeZone(zone).date());
}

QString CueFormatter::dayHeader(QDate date, QDate today)
{
    if (date == today)
        return QStringLiteral("Today");
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return shortDate(date, true);
}

QString CueFormatter::shortDate(QDate date, bool withWeekday)
{
    if (!date.isValid())
        return {};
    // The C locale's English names, put together by hand: a date formatter costs more than the
    // rest of a day's header.
    static const char16_t *const weekdays[] = {u"Mon ", u"Tue ", u"Wed ", u"Thu ", u"Fri ", u"Sat ", u"Sun "};
    static const char16_t *const months[] = {u" Jan", u" Feb", u" Mar", u" Apr", u" May", u" Jun",
                                             u" Jul", u" Aug", u" Sep", u" Oct", u" Nov", u" Dec"};
    QString text;
    text.reserve(10);
    if (withWeekday)
        text += QStringView(weekdays[date.dayOfWeek() - 1]);
    const int day = date.day();
    if (day >= 10)
        text += QChar(u'0' + day / 10);
    text += QChar(u'0' + day % 10);
    text += QStringView(months[date.month() - 1]);
    return text;
}

QString CueFormatter::daySummary(const QList<HistoryEntry> &entries)
{
    qsizetype words = 0;
    for (const HistoryEntry &entry : entries)
        words += TextWords::wordCount(entry.text);
    return daySummary(entries.size(), words);
}

QString CueFormatter::daySummary(qsizetype count, qsizetype words)
{
    // Appended into one string: every day's header needs one.
    QString text;
    text.reserve(40);
    text += QString::number(count);
    text += count == 1 ? u" dictation · " : u" dictations · ";
    text += QString::number(words);
    text += words == 1 ? u" word" : u" words";
    return text;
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
    const int rest = int(rounded % 60);
    QString text = QString::number(rounded / 60);
    text += QLatin1Char(':');
    text += QChar(u'0' + rest / 10);
    text += QChar(u'0' + rest % 10);
    return text;
}

QString CueFormatter::meta(const HistoryEntry &entry)
{
    return meta(TextWords::wordCount(entry.text), entry.durationSeconds);
}

QString CueFormatter::meta(qsizetype count, std::optional<double> durationSeconds)
{
    const QString words = wordPart(count);
    if (const std::optional<QString> taken = length(durationSeconds))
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
    ZoneClock clock(zone);
    std::map<QDate, QList<HistoryEntry>, std::greater<>> days;
    for (const HistoryEntry &entry : entries)
        days[clock.date(entry.createdAt)].append(entry);
    QList<DayGroup> groups;
    groups.reserve(qsizetype(days.size()));
    for (auto &[date, items] : days)
        groups.append({date.startOfDay(zone), std::move(items)});
    return groups;
}

QString CueFormatter::spokenName(const QString &time, const QString &text)
{
    // Only the head can be spoken: the rest of a long text is not taken apart.
    const QString whole = UnicodeText::trimmed(text);
    const qsizetype scanned = spokenNameLength * 8;
    QString line = whole.left(scanned).simplified();
    const QString head = UnicodeText::graphemePrefix(line, spokenNameLength);
    if (head.size() < line.size() || whole.size() > scanned) {
        // Cut at the last blank of the head, unless that leaves too little of it.
        const qsizetype blank = head.lastIndexOf(QLatin1Char(' '));
        line = (blank >= spokenNameLength / 2 ? head.left(blank) : head) + QStringLiteral("\u2026");
    }
    return time + QStringLiteral(", ") + line;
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
    // Character by character: ASCII lower-cased at once (a leading run of it in one pass),
    // anything else taken apart into its base letter and marks (canonical decomposition), the
    // marks dropped, the rest case folded.
    const qsizetype size = text.size();
    const QChar *from = text.constData();
    qsizetype ascii = 0;
    while (ascii < size && from[ascii].unicode() < 0x80)
        ++ascii;
    QString kept(ascii, Qt::Uninitialized);
    QChar *to = kept.data();
    for (qsizetype i = 0; i < ascii; ++i) {
        const char16_t c = from[i].unicode();
        to[i] = QChar(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
    }
    if (ascii == size)
        return kept;
    kept.reserve(size);
    const auto keep = [&kept](auto &&self, char32_t c) -> void {
        if (c < 0x80) {
            kept.append(QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            return;
        }
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            return;
        // A Hangul syllable is one letter to its reader: taken apart into its jamo, "하" would be
        // found inside "한".
        if (isHangulSyllable(c)) {
            kept.append(QChar(char16_t(c)));
            return;
        }
        if (QChar::decompositionTag(c) == QChar::Canonical) {
            const QString parts = QChar::decomposition(c);
            UnicodeText::forEachCodePoint(parts, [&](char32_t part) { self(self, part); });
            return;
        }
        kept.append(QString::fromUcs4(&c, 1).toCaseFolded());
    };
    QString rest = text.sliced(ascii);
    // Syllables spelled out as conjoining jamo are put together first, so both spellings compare
    // as the same syllables.
    if (std::any_of(rest.cbegin(), rest.cend(), [](QChar c) { return isConjoiningJamo(c.unicode()); }))
        rest = rest.normalized(QString::NormalizationForm_C);
    UnicodeText::forEachCodePoint(rest, [&](char32_t c) { keep(keep, c); });
    return kept;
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
