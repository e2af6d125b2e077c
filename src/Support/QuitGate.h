#pragma once
// Whether quitting has begun, for the few things that must not happen once it has: a paste chord
// posted after the clipboard was handed on would paste the user's old clipboard. Quitting can
// begin on any thread (a signal, the signal watcher, the main thread), so this is lock-free and
// its mark is safe to set from a signal handler.

#include <atomic>
#include <chrono>

namespace murvane {

class QuitGate final {
public:
    // The process's own; tests make their own.
    static QuitGate &shared();

    // From a signal handler too: only marks.
    void markBegun() noexcept { m_begun.store(true); }
    // Marks, then waits (at most `wait`) for a guarded action under way to end, so that none
    // happens after this returns true. False when one was still under way at the end of the wait.
    bool begin(std::chrono::milliseconds wait = std::chrono::milliseconds(500));
    bool hasBegun() const noexcept { return m_begun.load(); }

    // Runs `action` unless quitting has begun; then false. A quit that begins meanwhile waits for
    // it (begin()).
    template <typename Action>
    bool unlessQuitting(Action &&action)
    {
        m_underWay.fetch_add(1);
        if (m_begun.load()) {
            m_underWay.fetch_sub(1);
            return false;
        }
        struct Leave {
            std::atomic<int> &count;
            ~Leave() { count.fetch_sub(1); }
        } leave{m_underWay};
        action();
        return true;
    }

private:
    std::atomic<bool> m_begun{false};
    std::atomic<int> m_underWay{0};
};

} // namespace murvane
