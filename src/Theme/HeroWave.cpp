/*
 * Computes nine bar heights from a tone and a clock time, and drives them with a timer. The
 * constructor and each setter call update(). update() starts or stops the timer from running and
 * tone, samples the clock only while moving, and emits heightsChanged only when a height differs.
 * barHeight and frameInterval depend only on their arguments.
 */
#include "Theme/HeroWave.h"

#include <QDateTime>

#include <array>
#include <cmath>
#include <numbers>

namespace murvane {

namespace {

// Each bar's share of its tone's amplitude, left to right.
constexpr std::array<double, HeroWave::barCount> profile{0.1, 0.4, 0.75, 0.3, 1.0, 0.5, 0.2, 0.65, 0.25};
constexpr qint64 referenceDateMsecs = 978307200000; // 2001-01-01T00:00:00Z

struct Motion {
    double amplitude;
    double speed; // cycles per second
};

Motion motionOf(HeroTone tone)
{
    switch (tone) {
    case HeroTone::listening:
        return {22, 2.2};
    case HeroTone::transcribing:
        return {12, 0.35};
    default:
        return {12, 0.5};
    }
}

} // namespace

// The default clock counts seconds from referenceDateMsecs; the update() at the end fills the
// heights before the first tick.
HeroWave::HeroWave(QObject *parent)
    : QObject(parent)
    , m_clock([] { return double(QDateTime::currentMSecsSinceEpoch() - referenceDateMsecs) / 1000.0; })
{
    m_timer.setInterval(frameInterval(m_tone));
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HeroWave::update);
    update();
}

qreal HeroWave::barHeight(int index, std::optional<double> time, HeroTone tone)
{
    // Flat at 6 points whatever the time, below the 8-point floor of the other tones.
    if (tone == HeroTone::paused)
        return 6;
    const Motion motion = motionOf(tone);
    // Wraps negative indices as well: -1 gives ((-1 % 9) + 9) % 9 = 8.
    const int bar = ((index % barCount) + barCount) % barCount;
    // Moving, the level swings between 0.2 and 1.0, each bar 0.9 radians further along; still, it
    // is 0.75.
    const double level
        = time ? 0.6 + 0.4 * std::sin(0.9 * bar + 2 * std::numbers::pi * motion.speed * *time) : 0.75;
    // Example: listening, bar 4 (profile 1.0), still: 8 + 0.75 × 22 × 1.0 = 24.5 points.
    return 8 + level * motion.amplitude * profile[std::size_t(bar)];
}

int HeroWave::frameInterval(HeroTone tone)
{
    // The quickest bar (profile 1) moves at most 0.4 × amplitude × 2π × speed points a second:
    // about 121 listening (30 frames: as smooth as the eye asks), 15 ready and 11 transcribing
    // (a frame per point moved).
    switch (tone) {
    case HeroTone::listening:
        return 33;
    case HeroTone::transcribing:
        return 100;
    default:
        return 66;
    }
}

void HeroWave::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // A new clock takes effect at once, because update() samples it again.
    update();
}

void HeroWave::setTone(HeroTone tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    m_timer.setInterval(frameInterval(tone));
    emit toneChanged();
    update();
}

void HeroWave::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
    update();
}

void HeroWave::update()
{
    // ticking reads m_timer.isActive(), so tickingChanged is emitted after the timer has switched.
    const bool moves = m_running && m_tone != HeroTone::paused;
    if (moves != m_timer.isActive()) {
        if (moves)
            m_timer.start();
        else
            m_timer.stop();
        emit tickingChanged();
    }
    // With no time, barHeight gives the still picture, so a stopped wave settles on fixed heights.
    const std::optional<double> time = moves ? std::optional(m_clock()) : std::nullopt;
    QList<qreal> next;
    next.reserve(barCount);
    for (int i = 0; i < barCount; ++i)
        next.append(barHeight(i, time, m_tone));
    // Repeated update() calls while stopped change nothing, so they emit no heightsChanged.
    if (next != m_heights) {
        m_heights = std::move(next);
        emit heightsChanged();
    }
}

} // namespace murvane
