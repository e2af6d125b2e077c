#pragma once
// The status panel's row of nine bars that moves like a sound level: lively while listening, calm
// while ready, slow while transcribing, flat while paused. The heights come from the wall clock,
// so two waves of one tone move in step. It ticks only while `running` (the view sets it from
// whether it can be seen and Reduce Motion) and the tone moves; otherwise it shows the still
// picture and keeps no timer. Every frame redraws the whole window, so a calm tone ticks only as
// often as its quickest bar moves a pixel: 30 frames a second while listening, fewer otherwise.

#include "Theme/HeroTone.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <qqmlregistration.h>

#include <functional>
#include <optional>

namespace murvane {

class HeroWave : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(murvane::HeroTone tone READ tone WRITE setTone NOTIFY toneChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // The nine heights in points, left to right.
    Q_PROPERTY(QList<qreal> heights READ heights NOTIFY heightsChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)

public:
    static constexpr int barCount = 9;
    using Clock = std::function<double()>; // seconds since 1 January 2001 UTC

    explicit HeroWave(QObject *parent = nullptr);

    // A bar's height at a time (none: the still picture); the index is taken modulo 9.
    static qreal barHeight(int index, std::optional<double> time, HeroTone tone);
    // Milliseconds between two frames of a moving tone.
    static int frameInterval(HeroTone tone);

    void setClock(Clock clock);
    HeroTone tone() const { return m_tone; }
    void setTone(HeroTone tone);
    bool running() const { return m_running; }
    void setRunning(bool running);
    QList<qreal> heights() const { return m_heights; }
    bool ticking() const { return m_timer.isActive(); }

signals:
    void toneChanged();
    void runningChanged();
    void heightsChanged();
    void tickingChanged();

private:
    void update();

    Clock m_clock;
    HeroTone m_tone = HeroTone::ready;
    bool m_running = false;
    QList<qreal> m_heights;
    QTimer m_timer;
};

} // namespace murvane
