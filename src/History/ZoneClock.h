#pragma once
// The local date and clock time of moments in one time zone, read from the zone's offset over the
// span between its transitions instead of a full conversion for every moment: the history's
// screens read thousands of moments per build, mostly in order, so nearly every one falls in the
// span of the moment before. Each answer equals the moment's toTimeZone(zone).

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace murvane {

class ZoneClock {
public:
    explicit ZoneClock(QTimeZone zone);

    const QTimeZone &zone() const { return m_zone; }
    // The moment's calendar date in the zone.
    QDate date(const QDateTime &moment);
    // Its wall-clock time in the zone.
    QTime time(const QDateTime &moment);

private:
    // The moment's offset from UTC in milliseconds when a span can give it, else nothing.
    bool offsetAt(const QDateTime &moment, qint64 &msecs, qint64 &offset);

    QTimeZone m_zone;
    qint64 m_from = 0;    // [m_from, m_to): the span m_offset holds for; empty at first
    qint64 m_to = 0;
    qint64 m_offset = 0;
};

} // namespace murvane
