#pragma once
// A shared cancel flag for blocking work: copies share one state, so the caller keeps one copy
// and hands another to the operation. Cancel callbacks let an operation abort what it is waiting
// on (an in-flight request, an open socket) instead of polling the flag.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace murvane {

class CancellationToken final {
public:
    // A fresh, uncancelled token.
    CancellationToken();

    // Idempotent; runs every registered callback once, on the calling thread. Thread-safe.
    void cancel() const;
    bool isCancelled() const;

    // Keeps one cancel callback registered while it lives. Destroying or reset()ing it unregisters
    // the callback; once that returns, the callback is not running and will never run (it waits
    // for a callback running on another thread; a callback may reset its own registration).
    class [[nodiscard]] Registration final {
    public:
        Registration() = default;
        ~Registration();
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;

        void reset();

    private:
        friend class CancellationToken;
        struct State;
        Registration(std::shared_ptr<State> state, quint64 id);

        std::shared_ptr<State> m_state;
        quint64 m_id = 0;
    };

    // Registers a callback that runs once when the token is cancelled: at once, on this thread,
    // when the token is already cancelled. Keep the callback short and non-blocking (it may run on
    // whatever thread calls cancel()).
    Registration onCancel(std::function<void()> callback) const;

private:
    std::shared_ptr<Registration::State> m_state;
};

} // namespace murvane
