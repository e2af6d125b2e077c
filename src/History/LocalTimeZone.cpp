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

// Where Qt looks for a zone named by its id: $TZDIR first (as the C library does), then the
// system's folders. A name found in none of them Qt takes for a rule.
QStringList zoneFolders()
{
    QStringList folders;
    const QString tzdir = qEnvironmentVariable("TZDIR");
    if (!tzdir.isEmpty())
        folders.append(tzdir.endsWith(QLatin1Char('/')) ? tzdir : tzdir + QLatin1Char('/'));
    for (const char *folder : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"})
        folders.append(QLatin1String(folder));
    return folders;
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(i));
    return value;
}

// A zone file from version 2 on closes with "\n<rule>\n", the POSIX rule for times past its list
// of changes (empty for none), right after its second block of data: the rule Qt reads, found
// where Qt finds it. Nothing for a file with no such rule (version 1, cut short, not a zone file).
std::optional<QByteArray> closingRule(const QByteArray &bytes)
{
    constexpr qsizetype headerBytes = 44;
    // The header's six counts: UT/local and standard/wall indicators, leap seconds, changes,
    // local time types, abbreviation characters.
    const auto blockEnd = [&bytes](qsizetype header, qsizetype timeBytes, qsizetype leapBytes) -> qsizetype {
        if (bytes.size() < header + headerBytes || !bytes.mid(header, 4).startsWith("TZif"))
            return -1;
        const auto count = [&](int index) { return qsizetype(bigEndian32(bytes, header + 20 + 4 * index)); };
        return header + headerBytes + count(3) * (timeBytes + 1) + count(4) * 6 + count(5) + count(2) * leapBytes
            + count(1) + count(0);
    };
    if (bytes.size() < headerBytes || bytes.at(4) < '2')
        return std::nullopt;
    const qsizetype second = blockEnd(0, 4, 8);
    const qsizetype footer = second < 0 ? -1 : blockEnd(second, 8, 12);
    if (footer < 0 || footer >= bytes.size() || bytes.at(footer) != '\n')
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\n', footer + 1);
    if (end < 0)
        return std::nullopt; // read to the end, and then dropped
    return bytes.mid(footer + 1, end - footer - 1);
}

std::optional<QByteArray> closingRule(const QString &path)
{
    const std::optional<QByteArray> bytes = StoreFile::readBounded(path, maxZoneFileBytes).bytes;
    return bytes ? closingRule(*bytes) : std::nullopt;
}

// Whether Qt may read the zone file at `path`: Qt computes the changes past its list from the
// rule it closes with, and loops for ever on one out of range, as it does on such a TZ. A file
// that is there but cannot be read within bounds (a FIFO, a device, a huge file, no permission)
// is not known to be sound.
bool zoneFileSound(const QString &path)
{
    const StoreFile::BoundedRead read = StoreFile::readBounded(path, maxZoneFileBytes);
    if (!read.bytes)
        return !read.inTheWay;
    const std::optional<QByteArray> rule = closingRule(*read.bytes);
    return !rule || rule->isEmpty() || PosixRuleCheck(*rule).sound();
}

// Whether Qt may build the zone named `id`: every file it may read for the name is sound ("..":
// wherever it leads; an absolute path, for a TZ naming one), and a name with no file behind it,
// which Qt takes for a rule, is a sound rule.
bool namedZoneSound(const QString &id)
{
    if (id.isEmpty())
        return true;
    QStringList candidates;
    for (const QString &folder : zoneFolders())
        candidates.append(folder + id);
    if (id.startsWith(QLatin1Char('/')))
        candidates.append(id);
    bool found = false;
    for (const QString &path : std::as_const(candidates)) {
        const QFileInfo file(path);
        if (!file.exists() && !file.isSymLink())
            continue;
        found = true;
        if (!zoneFileSound(path))
            return false;
    }
    return found || PosixRuleCheck(id.toUtf8()).sound();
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

// The system zone's name as Qt finds it when TZ names none: the first link on the way from
// /etc/localtime whose path has a zoneinfo folder in it.
QString nameOfLinkChain(const QString &systemZoneFile)
{
    const QString tzdir = qEnvironmentVariable("TZDIR");
    static const QString folder = QStringLiteral("/zoneinfo/");
    QString path = systemZoneFile;
    for (int step = 0; step < 40; ++step) {
        path = QFileInfo(path).symLinkTarget();
        if (path.isEmpty())
            break;
        if (!tzdir.isEmpty() && path.contains(tzdir)) {
            const QString tail = path.mid(path.indexOf(tzdir) + tzdir.size());
            return tail.startsWith(QLatin1Char('/')) ? tail.mid(1) : tail;
        }
        if (const qsizetype at = path.indexOf(folder); at >= 0)
            return path.mid(at + folder.size());
    }
    return {};
}

// Whether Qt may build the system zone: every file and rule it would read for it is sound. TZ
// as Qt reads it is a zone's name (a rule when no zone file has that name; a path); without
// TZ, the name the link at /etc/localtime gives, else the text of /etc/TZ or /etc/timezone
// (which Qt reads whole: one that cannot be read within bounds is not known to be sound), else
// the file /etc/localtime itself.
bool systemZoneSound(QString tz, const QString &systemZoneFile)
{
    if (tz == QLatin1String(":/etc/localtime"))
        tz.clear();
    if (tz.startsWith(QLatin1Char(':')))
        tz.remove(0, 1);
    if (!tz.isEmpty())
        return namedZoneSound(tz);
    if (const QString linked = nameOfLinkChain(systemZoneFile); !linked.isEmpty())
        return namedZoneSound(linked);
    bool named = false;
    for (const QString &path : {QStringLiteral("/etc/TZ"), QStringLiteral("/etc/timezone")}) {
        const StoreFile::BoundedRead text = StoreFile::readBounded(path, 4096);
        if (text.inTheWay)
            return false;
        const QByteArray name = text.bytes.value_or(QByteArray()).trimmed();
        if (name.isEmpty())
            continue;
        named = true;
        if (!namedZoneSound(QString::fromUtf8(name)))
            return false;
    }
    return named || zoneFileSound(systemZoneFile);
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
