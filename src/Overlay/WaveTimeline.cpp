#include "Overlay/WaveTimeline.h"

namespace murvane {

WaveTimeline::WaveTimeline(QObject *parent)
    : QObject(parent)
    , m_now([] { return Clock::now(); })
{
    m_accumulator.anchorDate = m_now();
    // A precise timer: a coarse one may stretch the interval by 5 %, which shows as judder.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &WaveTimeline::tick);
}

void WaveTimeline::setState(OverlayState state)
{
    if (state == m_state)
        return;
    m_accumulator.reanchor(m_state, m_now());
    m_state = state;
    emit stateChanged();
    updateParams();
    updateTicking();
}

void WaveTimeline::setLevel(double level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
    // While ticking, the voice reaches the wave with the next tick: a level change of its own
    // would add frames between ticks.
    if (!isTicking())
        updateParams();
}

void WaveTimeline::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    updateTicking();
}

void WaveTimeline::setClock(std::function<Clock::time_point()> now)
{
    m_now = std::move(now);
    m_accumulator = {0.0, m_now()};
    tick();
}

void WaveTimeline::tick()
{
    updateParams();
    const double phase = m_accumulator.phase(m_state, m_now());
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void WaveTimeline::updateParams()
{
    WaveParams params = WaveParams::forState(m_state, m_level);
    // Without tint the tint colour is unused; keeping the last one lets the strength spring back
    // to 0 through the old colour instead of through black.
    if (params.tintStrength == 0.0) {
        params.tintR = m_params.tintR;
        params.tintG = m_params.tintG;
        params.tintB = m_params.tintB;
    }
    if (params == m_params)
        return;
    m_params = params;
    emit paramsChanged();
}

void WaveTimeline::updateTicking()
{
    const bool ticking = m_shown && m_state != OverlayState::idle;
    if (ticking == m_timer.isActive())
        return;
    if (ticking) {
        tick(); // the first frame after showing is already current
        m_timer.start();
    } else {
        m_timer.stop();
    }
    emit tickingChanged();
}

} // namespace murvane
