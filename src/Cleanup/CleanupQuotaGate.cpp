/*
 * Keeps per-engine pause deadlines in a mutex-guarded hash. suspend writes a deadline,
 * shouldAttempt reads it and drops it once it has passed, and clear removes it. A new pause or a
 * removed pause is reported through the stored callback, which is copied under the lock and
 * invoked after the lock is released.
 */
#include "Cleanup/CleanupQuotaGate.h"

namespace murvane {

CleanupQuotaGate::CleanupQuotaGate(Clock clock) : m_clock(std::move(clock)) {}

CleanupQuotaGate::TimePoint CleanupQuotaGate::now() const
{
    // An empty clock falls back to the system clock.
    return m_clock ? m_clock() : std::chrono::system_clock::now();
}

void CleanupQuotaGate::setOnChange(OnChange onChange)
{
    std::lock_guard lock(m_mutex);
    m_onChange = std::move(onChange);
}

CleanupQuotaGate::OnChange CleanupQuotaGate::callback() const
{
    std::lock_guard lock(m_mutex);
    return m_onChange;
}

bool CleanupQuotaGate::shouldAttempt(const QString &engine, TimePoint now)
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_suspendedUntil.find(engine);
    if (entry == m_suspendedUntil.end())
        return true;
    // An expired pause is erased here without any callback.
    if (now >= *entry) {
        m_suspendedUntil.erase(entry);
        return true;
    }
    return false;
}

void CleanupQuotaGate::suspend(const QString &engine, double seconds, TimePoint now)
{
    // Fractional seconds survive the conversion, so 1.5 ends the pause 1500 ms after now. With
    // zero or negative seconds, the next shouldAttempt made at or after now succeeds.
    const TimePoint end =
        now + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
    {
        std::lock_guard lock(m_mutex);
        m_suspendedUntil.insert(engine, end);
    }
    // Called outside the lock, so a callback that asks the gate again cannot deadlock.
    if (const OnChange onChange = callback())
        onChange(engine, end);
}

void CleanupQuotaGate::clear(const QString &engine)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        removed = m_suspendedUntil.remove(engine) > 0;
    }
    if (!removed)
        return;
    if (const OnChange onChange = callback())
        onChange(engine, std::nullopt);
}

} // namespace murvane
