#pragma once
// The key events we posted through XTest, for a short while: every XTest client's keys come from
// the same "Virtual core XTEST keyboard", so the key source tells ours from those of remote
// desktops, keyboard-sharing tools and on-screen keyboards by key code, direction and time.
// Shared by the paste poster and the key source; any thread.

#include <chrono>
#include <deque>
#include <mutex>

namespace murvane {

class XTestPostedKeys final {
public:
    using Clock = std::chrono::steady_clock;

    explicit XTestPostedKeys(std::chrono::milliseconds window = std::chrono::milliseconds(500))
        : m_window(window)
    {
    }

    // One event posted (X keycode).
    void notePosted(int keycode, bool down);
    // Whether an XTest event is one we posted within the window; each posted event is claimed once.
    bool claim(int keycode, bool down);

private:
    struct Posted {
        int keycode;
        bool down;
        Clock::time_point at;
    };

    void forgetOld(Clock::time_point now);

    const std::chrono::milliseconds m_window;
    std::mutex m_mutex;
    std::deque<Posted> m_posted;
};

} // namespace murvane
