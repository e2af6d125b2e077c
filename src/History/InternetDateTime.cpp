/*
 * Writes a moment as UTC text in whole seconds ending in Z, and reads that form, or one with a
 * numeric offset, back into a UTC moment. Reading checks a fixed layout position by position, so
 * only texts of exactly 20 or 25 characters can succeed.
 */
#include "History/InternetDateTime.h"

#include <QTimeZone>

namespace murvane::InternetDateTime {

namespace {

// Reads exactly `count` ASCII digits at `at`; -1 if any is not a digit.
int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // The caller has checked the text's length, so every index read here lies inside it.
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString format(const QDateTime &moment)
{
    // Whole seconds: truncate towards the past so a moment never moves forward when written.
    const qint64 ms = moment.toMSecsSinceEpoch();
    // Rounds towards the past for moments before the epoch too: −1500 ms gives −((1500 + 999) /
    // 1000) = −2 s, where plain division would give −1.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    const QDate date = utc.date();
    const QTime time = utc.time();
    // Each field is zero-padded to its width: year 987 reads "0987".
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parse(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // A day the month lacks, such as 31 April, or hour 24 or second 60 makes the date or time
    // invalid and is refused.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = text[19].unicode();
        const int offsetHours = digits(text, 20, 2);
        const int offsetMinutes = digits(text, 23, 2);
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || offsetHours < 0 || offsetHours > 23
            || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == u'-' ? -1 : 1);
    }
    const QDateTime local(date, time, QTimeZone::utc());
    // The wall time is read as UTC and the offset then taken away: 12:00+02:00 gives 10:00 UTC.
    return local.addSecs(-offsetSeconds);
}

} // namespace murvane::InternetDateTime
