#pragma once
// Remembers, per clean-up engine, until when it is paused after a 429, so the following takes
// are pasted raw instead of running into the same refusal. One instance per process; thread-safe.
// The pauses live in memory only: a restart ends them.

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace murvane {

class CleanupQuotaGate final {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // Told about every new pause (its end) and every cleared pause (none); not about an expiry.
    using OnChange = std::function<void(const QString &engine, std::optional<TimePoint> pausedUntil)>;

    // The clock is what clients read `now` from; tests inject their own.
    explicit CleanupQuotaGate(Clock clock = {});
    CleanupQuotaGate(const CleanupQuotaGate &) = delete;
    CleanupQuotaGate &operator=(const CleanupQuotaGate &) = delete;

    TimePoint now() const;
    void setOnChange(OnChange onChange);

    // False while the engine is paused; a pause whose end is reached is dropped silently.
    bool shouldAttempt(const QString &engine, TimePoint now);
    // Replaces any earlier pause of the engine, even a longer one.
    void suspend(const QString &engine, double seconds, TimePoint now);
    void clear(const QString &engine);

private:
    OnChange callback() const;

    const Clock m_clock;
    mutable std::mutex m_mutex;
    OnChange m_onChange;
    QHash<QString, TimePoint> m_suspendedUntil;
};

} // namespace murvane
