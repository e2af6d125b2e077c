#include "Platform/X11/X11ServerClock.h"

#include <algorithm>

namespace murvane {

namespace {

// An event read this much later than its time says is not late: the clocks jumped (a server
// restarted on the same display name, a remote server's clock set). The estimate starts again.
constexpr std::int64_t implausibleDelayMs = 60'000;

} // namespace

X11ServerClock::Clock::time_point X11ServerClock::map(std::uint32_t serverMs, Clock::time_point readAt)
{
    const std::int64_t readMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(readAt.time_since_epoch()).count();
    // The difference as a signed 32-bit step: a wrap (every 49.7 days) goes on counting upwards.
    if (m_lastServerMs)
        m_serverMs += std::int32_t(serverMs - *m_lastServerMs);
    else
        m_serverMs = serverMs;
    m_lastServerMs = serverMs;

    const std::int64_t offset = readMs - m_serverMs;
    if (!m_offsetMs || offset < *m_offsetMs || offset - *m_offsetMs > implausibleDelayMs)
        m_offsetMs = offset;
    const Clock::time_point mapped{std::chrono::milliseconds(m_serverMs + *m_offsetMs)};
    return std::min(mapped, readAt);
}

} // namespace murvane
