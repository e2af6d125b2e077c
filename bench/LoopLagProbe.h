#pragma once
// How long the main loop goes without turning: a 1 ms precise timer on the main thread, and the
// longest gap between its ticks while armed. A gap well beyond 1 ms is work that held the loop
// (and with it key events, the overlay and the paste chord). For the longest gap it also keeps
// how much of it the main thread spent on the processor and how often it gave the processor up
// (waiting: a join, a lock) or had it taken (a loaded machine), which tells work from waiting.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>
#include <time.h>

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
        m_longestCpuNs = 0;
        m_longestWaits = 0;
        m_longestPreemptions = 0;
        m_clock.start();
        m_last = 0;
        m_lastGapNs = 0;
        m_lastUsage = threadUsage();
        m_timer.start();
    }

    // When the longest gap so far ended, in milliseconds after arm().
    double longestEndedAt() const { return double(m_longestEndNs) / 1e6; }
    // The main thread's processor time within the longest gap, in milliseconds.
    double longestCpu() const { return double(m_longestCpuNs) / 1e6; }
    // Within the longest gap: the times the main thread waited, and was preempted.
    long longestWaits() const { return m_longestWaits; }
    long longestPreemptions() const { return m_longestPreemptions; }
    // Milliseconds since arm().
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // Called from work on the main thread: how long the loop had not turned before it, in
    // milliseconds: the gap still open, or the one that closed at most 1 ms ago if longer (work
    // queued behind a long turn runs just after the tick that ends it).
    double heldBefore() const
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 open = now - m_last;
        return double(now - m_last <= 1000000 ? std::max(open, m_lastGapNs) : open) / 1e6;
    }

    // The longest gap since arm(), in milliseconds, counting up to this moment.
    double disarm()
    {
        tick();
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    struct ThreadUsage {
        qint64 cpuNs = 0;
        long waits = 0;
        long preemptions = 0;
    };

    static ThreadUsage threadUsage()
    {
        ThreadUsage usage;
        timespec cpu {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        usage.cpuNs = qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
        rusage counts {};
        getrusage(RUSAGE_THREAD, &counts);
        usage.waits = counts.ru_nvcsw;
        usage.preemptions = counts.ru_nivcsw;
        return usage;
    }

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const ThreadUsage usage = threadUsage();
        m_lastGapNs = now - m_last;
        if (now - m_last > m_longestNs) {
            m_longestNs = now - m_last;
            m_longestEndNs = now;
            m_longestCpuNs = usage.cpuNs - m_lastUsage.cpuNs;
            m_longestWaits = usage.waits - m_lastUsage.waits;
            m_longestPreemptions = usage.preemptions - m_lastUsage.preemptions;
        }
        m_last = now;
        m_lastUsage = usage;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestEndNs = 0;
    qint64 m_lastGapNs = 0;
    ThreadUsage m_lastUsage;
    qint64 m_longestCpuNs = 0;
    long m_longestWaits = 0;
    long m_longestPreemptions = 0;
};

} // namespace murvane::bench
