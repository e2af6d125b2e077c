#pragma once
// A watchdog the dictation coordinator arms when a transcript is ready: when finishing the take
// has not completed 3 s later, it logs the stall and has the main thread's stack sampled.

#include "Support/StallSampler.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace murvane {

namespace MainActorStallProbe {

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

// Starts the watchdog off the main thread and returns its latch.
std::shared_ptr<Latch> arm(QDateTime readyAt);

// The tool that samples the stalled process; none by default (a stall is then only logged).
void setSampler(std::shared_ptr<StallSampler> sampler);

// For tests: what a watchdog uses, taken when it is armed.
struct Environment {
    std::function<void(std::chrono::milliseconds)> sleep; // default: sleeps the thread
    std::function<QDateTime()> now;                        // default: the current time
    QString directory;                                     // default: "/tmp"
};
void setEnvironment(Environment environment); // empty members keep their defaults
void resetEnvironment();
// Blocks until every armed watchdog has finished.
void waitForWatchdogs();

} // namespace MainActorStallProbe

} // namespace murvane
