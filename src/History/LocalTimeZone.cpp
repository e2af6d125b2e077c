#include "History/LocalTimeZone.h"

#include "Support/StoreFile.h"

#include <QDateTime>
#include <QFileInfo>

#include <cctype>
#include <cstdlib>

#include <algorithm>
#include <optional>

namespace murvane {

namespace {

constexpr qint64 maxZoneFileBytes = 256 * 1024;

// Reads a POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3") field by field. Qt 6.4 takes a rule it
// cannot compute (month 13) and then loops for ever working out its transitions, so only a rule
// whose every field is in range is handed to it.
class PosixRuleCheck {
public:
    explicit PosixRuleCheck(const QByteArray &rule) : m_rule(rule) {}

    bool sound()
    {
        if (!zoneName() || !clock(24))
            return false;
        if (atEnd())
            return true;
        if (!zoneName())
            return false;
        if (!atEnd() && peek() != ',' && !clock(24))
            return false;
        if (atEnd())
            return true; // the C library's default change dates
        return take(',') && date() && (!take('/') || clock(167)) && take(',') && date() && (!take('/') || clock(167))
            && atEnd();
    }

private:
    bool atEnd() const { return m_at == m_rule.size(); }
    char peek() const { return atEnd() ? '\0' : m_rule.at(m_at); }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // Digits as a number within [low, high]; nothing when absent or out of range.
    std::optional<int> number(int low, int high)
    {
        const qsizetype start = m_at;
        int value = 0;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(peek())) && m_at - start < 4)
            value = value * 10 + (m_rule.at(m_at++) - '0');
        if (m_at == start || (!atEnd() && std::isdigit(static_cast<unsigned char>(peek()))) || value < low
            || value > high)
            return std::nullopt;
        return value;
    }

    // "CET" or "<+0530>": at least three characters.
    bool zoneName()
    {
        const qsizetype start = m_at;
        if (take('<')) {
            while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '+' || peek() == '-'))
                ++m_at;
            return m_at - start - 1 >= 3 && take('>');
        }
        while (!atEnd() && std::isalpha(static_cast<unsigned char>(peek())))
            ++m_at;
        return m_at - start >= 3;
    }

    // [+-]hh[:mm[:ss]], the hours at most maxHours.
    bool clock(int maxHours)
    {
        if (!take('+'))
            take('-');
        if (!number(0, maxHours))
            return false;
        for (int part = 0; part < 2 && take(':'); ++part) {
            if (!number(0, 59))
                return false;
        }
        return true;
    }

    // Jn (1-365, no leap day), n (0-365), or Mm.w.d (month, week 1-5 with 5 the last, weekday 0-6).
    bool date()
    {
        if (take('J'))
            return number(1, 365).has_value();
        if (!take('M'))
            return number(0, 365).has_value();
        return number(1, 12) && take('.') && number(1, 5) && take('.') && number(0, 6);
    }

    const QByteArray m_rule;
    qsizetype m_at = 0;
};

// A zone from a rule that Qt can compute; invalid otherwise.
QTimeZone zoneOfRule(const QByteArray &rule)
{
    return PosixRuleCheck(rule).sound() ? QTimeZone(rule) : QTimeZone();
}

const char *const zoneFolders[] = {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"};

// A zone file from version 2 on ends with "\n<rule>\n", the POSIX rule for times past its list of
// changes (empty for none). Nothing for a file that is not one, or cannot be read within bounds
// (a FIFO, a device, a huge file).
std::optional<QByteArray> closingRule(const QString &path)
{
    const std::optional<QByteArray> bytes = StoreFile::readBounded(path, maxZoneFileBytes).bytes;
    if (!bytes || bytes->size() < 6 || !bytes->startsWith("TZif") || bytes->at(4) < '2' || !bytes->endsWith('\n'))
        return std::nullopt;
    const qsizetype start = bytes->lastIndexOf('\n', bytes->size() - 2);
    if (start < 0)
        return std::nullopt;
    return bytes->mid(start + 1, bytes->size() - start - 2);
}

// Whether Qt may read the zone file at `path`: Qt computes the changes past its list from the
// rule it closes with, and loops for ever on one out of range, as it does on such a TZ.
bool zoneFileSound(const QString &path)
{
    const std::optional<QByteArray> rule = closingRule(path);
    return !rule || rule->isEmpty() || PosixRuleCheck(*rule).sound();
}

// Whether every file Qt may read for the zone named `id` is sound ("..": wherever it leads).
bool namedZoneSound(const QString &id)
{
    for (const char *folder : zoneFolders) {
        const QString path = QLatin1String(folder) + id;
        if (QFileInfo::exists(path) && !zoneFileSound(path))
            return false;
    }
    return true;
}

// The name a zone file's place gives it: what follows "/zoneinfo/" in the path given, or in the
// path of the file a link leads to.
QStringList namesByPlace(const QString &path)
{
    static const QString folder = QStringLiteral("/zoneinfo/");
    QStringList names;
    for (const QString &place : {path, QFileInfo(path).symLinkTarget(), QFileInfo(path).canonicalFilePath()}) {
        const qsizetype at = place.lastIndexOf(folder);
        if (at >= 0 && !names.contains(place.mid(at + folder.size())))
            names.append(place.mid(at + folder.size()));
    }
    return names;
}

// Whether Qt may build the system zone: every file and rule it would read for it is sound. TZ
// as Qt reads it is a zone's name when such a zone file exists, a file's path, or a rule; without
// TZ, /etc/localtime (or the zone it links to, or /etc/timezone names).
bool systemZoneSound(QString tz, const QString &systemZoneFile)
{
    if (tz.startsWith(QLatin1Char(':')))
        tz.remove(0, 1);
    QStringList files;
    QStringList names;
    if (tz.isEmpty()) {
        files.append(systemZoneFile);
        names = namesByPlace(systemZoneFile);
        const std::optional<QByteArray> named = StoreFile::readBounded(QStringLiteral("/etc/timezone"), 4096).bytes;
        if (named && !named->trimmed().isEmpty())
            names.append(QString::fromUtf8(named->trimmed()));
    } else if (tz.startsWith(QLatin1Char('/'))) {
        files.append(tz);
        names = namesByPlace(tz);
    } else {
        bool isZoneFile = false;
        for (const char *folder : zoneFolders)
            isZoneFile = isZoneFile || QFileInfo(QLatin1String(folder) + tz).isFile();
        if (!isZoneFile)
            return PosixRuleCheck(tz.toLatin1()).sound();
        names.append(tz);
    }
    return std::all_of(files.cbegin(), files.cend(), zoneFileSound)
        && std::all_of(names.cbegin(), names.cend(), namedZoneSound);
}

// Whether `zone` is the one local time follows: the C library reads TZ and the zone files on its
// own, and where Qt reads them otherwise (a zone file under a name Qt does not know, which it
// takes for UTC) the clock the user sees is the C library's.
bool agreesWithLocalTime(const QTimeZone &zone)
{
    return zone.isValid()
        && zone.offsetFromUtc(QDateTime::currentDateTimeUtc()) == QDateTime::currentDateTime().offsetFromUtc();
}

// The fixed offset local time has now. Qt's offset zones stop at 14 hours; the C library takes
// up to 24, which a fixed rule of that offset carries.
QTimeZone zoneOfOffsetNow()
{
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    const QTimeZone zone(offset);
    if (zone.isValid())
        return zone;
    const int magnitude = std::abs(offset) / 60;
    const QString hours = QString::number(magnitude / 60).rightJustified(2, QLatin1Char('0'));
    const QString minutes = QString::number(magnitude % 60).rightJustified(2, QLatin1Char('0'));
    // POSIX counts west of Greenwich as positive.
    const QString east = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const QString west = offset < 0 ? QStringLiteral("+") : QStringLiteral("-");
    const QString rule = QStringLiteral("<%1%2%3>%4%2:%3").arg(east, hours, minutes, west);
    const QTimeZone fixed(rule.toLatin1());
    return fixed.isValid() ? fixed : QTimeZone::utc();
}

// ".../zoneinfo/Europe/Berlin" names Europe/Berlin, as the path given or as the file a link leads
// to; only a zone whose files are sound is built.
QTimeZone zoneNamedByPlace(const QString &path)
{
    for (const QString &name : namesByPlace(path)) {
        if (!namedZoneSound(name))
            continue;
        const QTimeZone zone(name.toUtf8());
        if (agreesWithLocalTime(zone))
            return zone;
    }
    return {};
}

// The rule the zone file closes with keeps summer time right where the file has no name Qt knows.
QTimeZone zoneOfClosingRule(const QString &path)
{
    const std::optional<QByteArray> rule = closingRule(path);
    return rule && !rule->isEmpty() ? zoneOfRule(*rule) : QTimeZone();
}

} // namespace

QTimeZone localTimeZone()
{
    const QString systemZoneFile = QStringLiteral("/etc/localtime");
    QString tz = qEnvironmentVariable("TZ");
    if (systemZoneSound(tz, systemZoneFile)) {
        const QTimeZone system = QTimeZone::systemTimeZone();
        if (agreesWithLocalTime(system))
            return system;
    }
    if (tz.startsWith(QLatin1Char(':')))
        tz.remove(0, 1);
    const QString file = tz.isEmpty() ? systemZoneFile : tz;
    if (file.startsWith(QLatin1Char('/'))) {
        if (QTimeZone zone = zoneNamedByPlace(file); zone.isValid())
            return zone;
        if (QTimeZone zone = zoneOfClosingRule(file); agreesWithLocalTime(zone))
            return zone;
    }
    // What is left the C library reads as one fixed offset too (UTC for a file it cannot open or a
    // rule it cannot parse), so the offset now holds for every moment.
    return zoneOfOffsetNow();
}

} // namespace murvane
