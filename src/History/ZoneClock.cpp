/*
 * Turns moments into a zone's local dates and times from one cached UTC offset and the span it
 * holds for. offsetAt refills the span around a moment only when the moment falls outside it, so
 * moments read in order mostly reuse it. When no span can answer (invalid zone or moment, before
 * 1970, no transition data), date and time fall back to toTimeZone.
 */
#include "History/ZoneClock.h"

#include <limits>

namespace murvane {

namespace {

constexpr qint64 msecsPerDay = 86'400'000;
constexpr qint64 julianDayOfEpoch = 2'440'588;

// Rounds toward minus infinity, so local times before the epoch land on the day before: -1 by
// 86,400,000 gives -1, not 0.
qint64 floorDiv(qint64 value, qint64 by)
{
    return value / by - ((value % by) < 0 ? 1 : 0);
}

} // namespace

ZoneClock::ZoneClock(QTimeZone zone)
    : m_zone(std::move(zone))
{
    // A zone with no changes at all gets one span covering every moment from 1970 on, so it never
    // refills.
    if (m_zone.isValid() && !m_zone.hasTransitions() && !m_zone.hasDaylightTime()) {
        m_offset = qint64(m_zone.standardTimeOffset(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()))) * 1000;
        m_to = std::numeric_limits<qint64>::max();
    }
}

bool ZoneClock::offsetAt(const QDateTime &moment, qint64 &msecs, qint64 &offset)
{
    if (!m_zone.isValid() || !moment.isValid())
        return false;
    msecs = moment.toMSecsSinceEpoch();
    // Before 1970 a conversion applies the zone's standard offset, not the one in force then.
    if (msecs < 0)
        return false;
    if (msecs < m_from || msecs >= m_to) {
        if (!m_zone.hasTransitions())
            return false;
        const qint64 at = qint64(m_zone.offsetFromUtc(moment)) * 1000;
        const QTimeZone::OffsetData before = m_zone.previousTransition(moment);
        const QTimeZone::OffsetData after = m_zone.nextTransition(moment);
        qint64 from = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : 0;
        // A moment right on a transition: the one before does not start its span.
        if (from > msecs || qint64(m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc()))) * 1000 != at)
            from = msecs;
        m_from = std::max<qint64>(from, 0);
        m_to = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        m_offset = at;
        // An empty span makes the next call refill it instead of reusing a span that does not
        // hold.
        if (msecs < m_from || msecs >= m_to) {
            m_from = m_to = 0;
            return false;
        }
    }
    offset = m_offset;
    return true;
}

QDate ZoneClock::date(const QDateTime &moment)
{
    qint64 msecs = 0;
    qint64 offset = 0;
    if (!offsetAt(moment, msecs, offset))
        return moment.toTimeZone(m_zone).date();
    // Example: msecs 0 with offset +3,600,000 gives floorDiv 0, Julian day 2,440,588, which is
    // 1970-01-01.
    return QDate::fromJulianDay(julianDayOfEpoch + floorDiv(msecs + offset, msecsPerDay));
}

QTime ZoneClock::time(const QDateTime &moment)
{
    qint64 msecs = 0;
    qint64 offset = 0;
    if (!offsetAt(moment, msecs, offset))
        return moment.toTimeZone(m_zone).time();
    const qint64 local = msecs + offset;
    // Example: local -1,000 ms gives -1,000 + 86,400,000 = 86,399,000, which is 23:59:59.
    return QTime::fromMSecsSinceStartOfDay(int(local - floorDiv(local, msecsPerDay) * msecsPerDay));
}

} // namespace murvane
