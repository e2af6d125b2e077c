#pragma once
// Counts work handed to other threads that still reports back to its owner, so the owner, going
// away, can wait a bounded time for that work to return before what it uses is freed.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace murvane {

class WorkTally final {
public:
    void begin()
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    void end()
    {
        std::lock_guard lock(m_mutex);
        --m_running;
        m_idle.notify_all();
    }
    // Whether all of it returned within `limit`.
    bool waitForIdle(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, limit, [this] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

} // namespace murvane
