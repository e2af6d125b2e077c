/*
 * One BlinkClock counts subscribers and runs a single-shot timer that is re-armed on each tick to
 * the next half-second boundary; phaseChanged fires only when the computed parity flips. Each
 * BlinkPhase subscribes while active and passes phaseChanged on as onChanged, so all elements show
 * the same phase. Subscribe and unsubscribe come in pairs: a phase unsubscribes in its destructor
 * only if it is still active.
 */
#include "MainWindow/BlinkClock.h"

#include <QCoreApplication>

namespace murvane {

namespace {
constexpr qint64 halfSecond = 500;
}

BlinkClock::BlinkClock(Clock now, QObject *parent)
    : QObject(parent)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BlinkClock::tick);
}

BlinkClock &BlinkClock::shared()
{
    // Owned by the application object, so its timer goes with the event loop's thread.
    static BlinkClock *clock = new BlinkClock({}, QCoreApplication::instance());
    return *clock;
}

bool BlinkClock::phaseAt(qint64 msecsSinceEpoch)
{
    // Rounds down for negative times too: -1 ms gives (-1 - 500 + 1) / 500 = -1, which is odd, so
    // off; plain division would give 0, which is on.
    const qint64 halves = msecsSinceEpoch >= 0 ? msecsSinceEpoch / halfSecond : (msecsSinceEpoch - halfSecond + 1) / halfSecond;
    return halves % 2 == 0;
}

void BlinkClock::subscribe()
{
    // Only the first subscriber starts the timer and reads the current phase.
    if (m_subscribers++ > 0)
        return;
    m_phase = phaseAt(m_now());
    scheduleNext();
    emit phaseChanged();
}

void BlinkClock::unsubscribe()
{
    // An unsubscribe at zero is ignored, so the count never goes negative.
    if (m_subscribers == 0 || --m_subscribers > 0)
        return;
    m_timer.stop();
}

void BlinkClock::tick()
{
    const bool phase = phaseAt(m_now());
    // Rescheduled before the comparison, so the timer keeps running even when an early fire leaves
    // the phase unchanged.
    scheduleNext();
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void BlinkClock::scheduleNext()
{
    // To the next whole half-second, so late starters switch at the same instants.
    const qint64 now = m_now();
    // Keeps the remainder non-negative for negative times; for example, now = 1234 gives 234, so
    // the timer is set for 266 ms.
    const qint64 intoHalf = ((now % halfSecond) + halfSecond) % halfSecond;
    m_timer.start(int(halfSecond - intoHalf));
}

BlinkPhase::BlinkPhase(QObject *parent)
    : BlinkPhase(BlinkClock::shared(), parent)
{
}

BlinkPhase::BlinkPhase(BlinkClock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    connect(&m_clock, &BlinkClock::phaseChanged, this, [this] {
        if (m_active)
            emit onChanged();
    });
}

BlinkPhase::~BlinkPhase()
{
    if (m_active)
        m_clock.unsubscribe();
}

void BlinkPhase::setActive(bool active)
{
    if (active == m_active)
        return;
    // isOn reads true while inactive, so deactivating during an off phase turns the mark on;
    // onChanged is sent only when the visible value really changes.
    const bool wasOn = isOn();
    m_active = active;
    if (active)
        m_clock.subscribe();
    else
        m_clock.unsubscribe();
    emit activeChanged();
    if (isOn() != wasOn)
        emit onChanged();
}

} // namespace murvane
