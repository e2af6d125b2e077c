#pragma once
// The one 0.5 s clock every blinking dot and cursor of the main window follows, so they switch
// together. Each phase is read from the wall clock alone: on while floor(2 × seconds) is even. The
// timer runs only while at least one BlinkPhase is active (shown, motion allowed).

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <qqmlregistration.h>

#include <functional>

namespace murvane {

class BlinkClock final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BlinkClock)

public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    explicit BlinkClock(Clock now = {}, QObject *parent = nullptr);

    // The process's clock, made on first use.
    static BlinkClock &shared();

    // The phase at a moment given in milliseconds since the epoch. Counting from 1 January 2001
    // instead gives the same parity: that date is an even number of half-seconds after the epoch.
    static bool phaseAt(qint64 msecsSinceEpoch);
    bool phase() const { return m_phase; }
    bool isRunning() const { return m_timer.isActive(); }
    int subscribers() const { return m_subscribers; }

    void subscribe();
    void unsubscribe();

signals:
    void phaseChanged();

private:
    void tick();
    void scheduleNext();

    Clock m_now;
    QTimer m_timer;
    int m_subscribers = 0;
    bool m_phase = true;
};

// What one blinking element binds to: `on` follows the shared clock while `active`; an inactive
// phase reads on (a steady mark) and costs nothing.
class BlinkPhase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool on READ isOn NOTIFY onChanged)

public:
    explicit BlinkPhase(QObject *parent = nullptr);
    // For tests: a phase on a clock of their own.
    explicit BlinkPhase(BlinkClock &clock, QObject *parent = nullptr);
    ~BlinkPhase() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isOn() const { return !m_active || m_clock.phase(); }

signals:
    void activeChanged();
    void onChanged();

private:
    BlinkClock &m_clock;
    bool m_active = false;
};

} // namespace murvane
