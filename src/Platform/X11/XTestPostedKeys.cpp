/*
 * Keeps a short record of the key events we posted through XTest so the key source can claim each
 * one once. Both calls lock the same mutex and first drop entries older than the window, so the
 * deque stays short and in posting order.
 */
#include "Platform/X11/XTestPostedKeys.h"

#include <algorithm>

namespace murvane {

void XTestPostedKeys::notePosted(int keycode, bool down)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    forgetOld(now);
    m_posted.push_back({keycode, down, now});
}

bool XTestPostedKeys::claim(int keycode, bool down)
{
    std::lock_guard lock(m_mutex);
    forgetOld(Clock::now());
    // The earliest matching entry is the one removed, so two identical events posted inside the
    // window are claimed once each.
    const auto found = std::find_if(m_posted.begin(), m_posted.end(),
                                    [&](const Posted &p) { return p.keycode == keycode && p.down == down; });
    if (found == m_posted.end())
        return false;
    m_posted.erase(found);
    return true;
}

// Entries are appended with rising steady-clock times, so the oldest sit at the front and the loop
// can stop at the first one still inside the window.
void XTestPostedKeys::forgetOld(Clock::time_point now)
{
    while (!m_posted.empty() && now - m_posted.front().at > m_window)
        m_posted.pop_front();
}

} // namespace murvane
