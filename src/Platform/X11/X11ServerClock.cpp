#include "Platform/X11/X11ServerClock.h"

#include <algorithm>

namespace murvane {

namespace {

// An event read this much later than its time says is not late: the clocks jumped (a server
// restarted on the same display name, a remote server's clock set). The estimate starts again.
constexpr std::int64_t implausibleDelayMs = 60'000;

std::int64_t msOf(X11ServerClock::Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace

X11ServerClock::Clock::time_point X11ServerClock::map(std::uint32_t serverMs, Clock::time_point readAt,
                                                      std::optional<Clock::time_point> notBefore)
{
    const std::int64_t readMs = msOf(readAt);
    // The difference as a signed 32-bit step: a wrap (every 49.7 days) goes on counting upwards.
    if (m_lastServerMs)
        m_serverMs += std::int32_t(serverMs - *m_lastServerMs);
    else
        m_serverMs = serverMs;
    m_lastServerMs = serverMs;

    const std::int64_t offset = readMs - m_serverMs;
    const auto estimate = [this] {
        if (m_currentOffsetMs && m_previousOffsetMs)
            return std::min(*m_currentOffsetMs, *m_previousOffsetMs);
        return m_currentOffsetMs ? *m_currentOffsetMs : *m_previousOffsetMs;
    };
    if (!m_currentOffsetMs && !m_previousOffsetMs) {
        m_currentOffsetMs = offset;
        m_currentSinceMs = readMs;
    } else if (offset - estimate() > implausibleDelayMs) {
        m_previousOffsetMs.reset();
        m_currentOffsetMs = offset;
        m_currentSinceMs = readMs;
    } else {
        // The window moves on: the older part is forgotten, so an offset that only grows (a clock
        // set back, or running slow) is followed within two parts.
        if (readMs - m_currentSinceMs >= window.count()) {
            m_previousOffsetMs = readMs - m_currentSinceMs >= 2 * window.count() ? std::nullopt : m_currentOffsetMs;
            m_currentOffsetMs.reset();
            m_currentSinceMs = readMs;
        }
        m_currentOffsetMs = m_currentOffsetMs ? std::min(*m_currentOffsetMs, offset) : offset;
    }

    Clock::time_point mapped{std::chrono::milliseconds(m_serverMs + estimate())};
    if (notBefore)
        mapped = std::max(mapped, std::min(*notBefore, readAt));
    return std::min(mapped, readAt);
}

} // namespace murvane
