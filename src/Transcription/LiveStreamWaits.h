#pragma once
// The two blocking waits every live streaming client makes, kept in one place so the clients
// behave alike: start() waits for readiness up to a connect time-out, and finish() waits for the
// server's end with a quiet period that restarts only while the running text keeps growing, and
// a hard limit. Arriving text does not wake the finish wait; it polls once per quiet period.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace murvane {

class LiveStreamWaits final {
public:
    using Duration = std::chrono::steady_clock::duration;

    struct ConnectOutcome {
        enum class Kind { ready, failed, timedOut };
        Kind kind = Kind::timedOut;
        QString error; // why it failed (kind failed only)
    };

    struct FinishOutcome {
        enum class Kind {
            ended,     // the server side ended (closed, failed, or sent its final event)
            stalled,   // a quiet period passed without the text growing
            hardLimit, // the text still grew when the hard limit came
        };
        Kind kind = Kind::ended;
        qsizetype length = 0; // the text length last measured (at the start when nothing was measured)
        bool gaveUp() const { return kind != Kind::ended; }
    };

    // The connection opened (or its handshake arrived).
    void markReady();
    // Ends the connect wait as a failure; the error wins over readiness when both are set.
    void markFailed(const QString &reason);
    // Only before readiness: a close after the stream opened ends the finish wait, not start().
    void markFailedIfNotReady(const QString &reason);
    // Waits until ready, failed or `timeout` passed; returns at once when already decided.
    ConnectOutcome waitForReady(Duration timeout);

    // The server side ended; wakes a finish wait at once.
    void markDone();
    bool isDone() const;
    // `currentLength` is read at the start and after each quiet period, with the done lock held
    // (so it must not call markDone()).
    FinishOutcome waitForEnd(Duration quietPeriod, Duration hardLimit,
                             const std::function<qsizetype()> &currentLength);

private:
    std::mutex m_readyMutex;
    std::condition_variable m_readyChanged;
    bool m_isReady = false;
    std::optional<QString> m_error;

    mutable std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
    bool m_isDone = false;
};

} // namespace murvane
