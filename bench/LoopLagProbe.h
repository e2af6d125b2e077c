#pragma once
// How long the main loop goes without turning: a 1 ms precise timer on the main thread, and the
// longest gap between its ticks while armed. A gap well beyond 1 ms is work that held the loop
// (and with it key events, the overlay and the paste chord).

#include <QElapsedTimer>
#include <QTimer>

namespace murvane::bench {

class LoopLagProbe {
public:
    LoopLagProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }

    void arm()
    {
        m_longestNs = 0;
        m_longestEndNs = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    // When the longest gap so far ended, in milliseconds after arm().
    double longestEndedAt() const { return double(m_longestEndNs) / 1e6; }
    // Milliseconds since arm().
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    // The longest gap since arm(), in milliseconds, counting up to this moment.
    double disarm()
    {
        tick();
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (now - m_last > m_longestNs) {
            m_longestNs = now - m_last;
            m_longestEndNs = now;
        }
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestEndNs = 0;
};

} // namespace murvane::bench
