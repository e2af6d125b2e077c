#pragma once
// Drives the overlay's wave for QML: the shader parameters of the current state and a phase that
// advances at most 30 times a second, only while the wave is shown and the state is not idle.
// While it ticks, level changes wait for the next tick, so the wave is redrawn at most 30 times a
// second however often the level comes.

#include "Overlay/OverlayState.h"
#include "Overlay/WaveParams.h"
#include "Overlay/WavePhaseAccumulator.h"

#include <QObject>
#include <QTimer>
#include <qqmlregistration.h>

#include <functional>

namespace murvane {

class WaveTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(murvane::OverlayStateEnum::OverlayState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    // Whether the wave can be seen (its item visible, its window shown).
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool ticking READ isTicking NOTIFY tickingChanged)
    Q_PROPERTY(double phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(double amplitude READ amplitude NOTIFY paramsChanged)
    Q_PROPERTY(double energy READ energy NOTIFY paramsChanged)
    Q_PROPERTY(double tintR READ tintR NOTIFY paramsChanged)
    Q_PROPERTY(double tintG READ tintG NOTIFY paramsChanged)
    Q_PROPERTY(double tintB READ tintB NOTIFY paramsChanged)
    Q_PROPERTY(double tintStrength READ tintStrength NOTIFY paramsChanged)

public:
    using Clock = WavePhaseAccumulator::Clock;
    static constexpr int tickIntervalMs = 33;

    explicit WaveTimeline(QObject *parent = nullptr);

    OverlayState state() const { return m_state; }
    void setState(OverlayState state);
    double level() const { return m_level; }
    void setLevel(double level);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    bool isTicking() const { return m_timer.isActive(); }

    double phase() const { return m_phase; }
    // The state's WaveParams, except that a state without tint keeps the previous tint colour.
    const WaveParams &params() const { return m_params; }
    double amplitude() const { return m_params.amplitude; }
    double energy() const { return m_params.energy; }
    double tintR() const { return m_params.tintR; }
    double tintG() const { return m_params.tintG; }
    double tintB() const { return m_params.tintB; }
    double tintStrength() const { return m_params.tintStrength; }

    // For tests: the clock the phase is read from, which also restarts the accumulator.
    void setClock(std::function<Clock::time_point()> now);
    // One tick, as the timer gives it.
    void tick();

signals:
    void stateChanged();
    void levelChanged();
    void shownChanged();
    void tickingChanged();
    void phaseChanged();
    void paramsChanged();

private:
    void updateParams();
    void updateTicking();

    std::function<Clock::time_point()> m_now;
    WavePhaseAccumulator m_accumulator;
    OverlayState m_state = OverlayState::idle;
    double m_level = 0.0;
    bool m_shown = false;
    double m_phase = 0.0;
    WaveParams m_params;
    QTimer m_timer;
};

} // namespace murvane
