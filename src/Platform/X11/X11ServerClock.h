#pragma once
// Puts the X server's event times (milliseconds of the server's own clock, wrapping at 2^32) on
// this process's steady clock, so a key read late still tells when it moved. The server's clock
// and ours differ by an offset that is not told: an event is never read before it happened, so
// the smallest (read time − server time) seen so far is the best estimate of it.

#include <chrono>
#include <cstdint>
#include <optional>

namespace murvane {

class X11ServerClock final {
public:
    using Clock = std::chrono::steady_clock;

    // `serverMs` as the event carries it; `readAt` when it was read off the connection. Never
    // later than `readAt`.
    Clock::time_point map(std::uint32_t serverMs, Clock::time_point readAt);

private:
    // The server's time with its wraps counted, in ms.
    std::int64_t m_serverMs = 0;
    std::optional<std::uint32_t> m_lastServerMs;
    // Our steady clock minus the server's, in ms.
    std::optional<std::int64_t> m_offsetMs;
};

} // namespace murvane
