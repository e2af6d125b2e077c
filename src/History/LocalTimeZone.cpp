#include "History/LocalTimeZone.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace murvane {

namespace {

constexpr qint64 maxZoneFileBytes = 256 * 1024;

// ".../zoneinfo/Europe/Berlin" names Europe/Berlin, as the path given or as the file a link leads to.
QTimeZone zoneNamedByPlace(const QString &path)
{
    static const QString folder = QStringLiteral("/zoneinfo/");
    for (const QString &place : {path, QFileInfo(path).canonicalFilePath()}) {
        const qsizetype at = place.lastIndexOf(folder);
        if (at < 0)
            continue;
        const QTimeZone zone(place.mid(at + folder.size()).toUtf8());
        if (zone.isValid())
            return zone;
    }
    return {};
}

// A zone file from version 2 on ends with "\n<rule>\n", the POSIX rule for times past its list of
// changes; it keeps summer time right where the file has no name Qt knows.
QTimeZone zoneOfClosingRule(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(maxZoneFileBytes + 1);
    if (bytes.size() > maxZoneFileBytes || bytes.size() < 6 || !bytes.startsWith("TZif") || bytes.at(4) < '2'
        || !bytes.endsWith('\n'))
        return {};
    const qsizetype start = bytes.lastIndexOf('\n', bytes.size() - 2);
    if (start < 0 || start == bytes.size() - 2)
        return {};
    return QTimeZone(bytes.mid(start + 1, bytes.size() - start - 2));
}

} // namespace

QTimeZone localTimeZone()
{
    const QTimeZone system = QTimeZone::systemTimeZone();
    if (system.isValid())
        return system;
    QString tz = qEnvironmentVariable("TZ");
    if (tz.startsWith(QLatin1Char(':')))
        tz.remove(0, 1);
    if (tz.startsWith(QLatin1Char('/'))) {
        if (QTimeZone zone = zoneNamedByPlace(tz); zone.isValid())
            return zone;
        if (QTimeZone zone = zoneOfClosingRule(tz); zone.isValid())
            return zone;
    }
    // What is left the C library reads as one fixed offset too (UTC for a file it cannot open or a
    // rule it cannot parse), so the offset now holds for every moment.
    return QTimeZone(QDateTime::currentDateTime().offsetFromUtc());
}

} // namespace murvane
