#pragma once
// Puts the X server's event times (milliseconds of the server's own clock, wrapping at 2^32) on
// this process's steady clock, so a key read late still tells when it moved. The server's clock
// and ours differ by an offset that is not told: an event is never read before it happened, so
// the smallest (read time − server time) seen lately is the best estimate of it. Lately, because
// a remote server's clock may be set back or run slow: an old minimum would then place events
// too early. And an event that reached a connection found empty just before cannot have
// happened before that check, whatever the clocks say.

#include <chrono>
#include <cstdint>
#include <optional>

namespace murvane {

class X11ServerClock final {
public:
    using Clock = std::chrono::steady_clock;

    // How long a smallest offset stands for the estimate: between one and two of these.
    static constexpr std::chrono::milliseconds window{15'000};

    // `serverMs` as the event carries it; `readAt` when it was read off the connection;
    // `notBefore` the last time the connection was found empty before it (none: unknown). Never
    // later than `readAt`, never earlier than `notBefore`.
    Clock::time_point map(std::uint32_t serverMs, Clock::time_point readAt,
                          std::optional<Clock::time_point> notBefore = std::nullopt);

private:
    // The server's time with its wraps counted, in ms.
    std::int64_t m_serverMs = 0;
    std::optional<std::uint32_t> m_lastServerMs;
    // Our steady clock minus the server's, in ms: the smallest in the current part of the window
    // and in the part before it.
    std::optional<std::int64_t> m_currentOffsetMs;
    std::optional<std::int64_t> m_previousOffsetMs;
    std::int64_t m_currentSinceMs = 0;
};

} // namespace murvane
