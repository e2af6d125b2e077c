#pragma once
// A watchdog the dictation coordinator arms when a transcript is ready: when finishing the take
// has not completed 3 s later, it logs the stall and has the main thread's stack sampled. The
// composition root builds one and hands it to whoever arms it.

#include "Support/StallSampler.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace murvane {

class MainActorStallProbe final {
public:
    class Latch final {
    public:
        explicit Latch(QDateTime readyAt);
        Latch(const Latch &) = delete;
        Latch &operator=(const Latch &) = delete;

        // Called when the guarded work has completed or been abandoned.
        void markDone();
        bool isDone() const;
        const QDateTime &readyAt() const { return m_readyAt; }

    private:
        mutable std::mutex m_mutex;
        bool m_done = false;
        const QDateTime m_readyAt;
    };

    // What a watchdog uses; tests replace the clock, the sleep and the folder.
    struct Environment {
        std::function<void(std::chrono::milliseconds)> sleep;
        std::function<QDateTime()> now;
        QString directory; // where the sample file is created

        // Sleeps the thread, the current time, "/tmp".
        static Environment system();
    };

    // Without a sampler a stall is only logged. Empty members of `environment` take the system's.
    MainActorStallProbe(std::shared_ptr<StallSampler> sampler, Environment environment);
    // Does not wait: a watchdog still sleeping keeps what it needs and finishes on its own.
    ~MainActorStallProbe();
    MainActorStallProbe(const MainActorStallProbe &) = delete;
    MainActorStallProbe &operator=(const MainActorStallProbe &) = delete;

    // Starts the watchdog off the main thread and returns its latch. Any thread.
    std::shared_ptr<Latch> arm(QDateTime readyAt) const;
    // arm() for a worker that may outlive the probe: the function keeps what it needs.
    using Arm = std::function<std::shared_ptr<Latch>(QDateTime readyAt)>;
    Arm armer() const;

    // Blocks until every watchdog this probe armed has finished (for tests).
    void waitForWatchdogs() const;

private:
    struct State;
    static std::shared_ptr<Latch> armOn(const std::shared_ptr<State> &state, QDateTime readyAt);
    std::shared_ptr<State> m_state;
};

} // namespace murvane
