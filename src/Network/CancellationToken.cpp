/*
 * Copies of a token share one State through a shared pointer. cancel() sets the flag once, then
 * runs and removes the callbacks one at a time with the mutex released. onCancel either files a
 * callback under a new id or runs it at once when already cancelled. A Registration owns one id:
 * reset erases it, or waits on the condition variable while cancel() is running that id.
 */
#include "Network/CancellationToken.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace murvane {

struct CancellationToken::Registration::State {
    std::mutex mutex;
    std::condition_variable callbackFinished;
    bool cancelled = false;
    // Ids start at 1 because a Registration uses id 0 to mean it holds nothing.
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> callbacks;
    // The callback cancel() is running right now, so an unregistering thread can wait for it.
    quint64 runningId = 0;
    std::thread::id runningThread;
};

CancellationToken::CancellationToken()
    : m_state(std::make_shared<Registration::State>())
{
}

void CancellationToken::cancel() const
{
    std::unique_lock lock(m_state->mutex);
    // A second cancel returns at once, possibly while the first is still running callbacks on
    // another thread.
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // Run outside the lock: a callback may register, unregister or cancel again.
    while (!m_state->callbacks.empty()) {
        // The map is ordered by id, so callbacks run in registration order.
        auto first = m_state->callbacks.begin();
        const quint64 id = first->first;
        std::function<void()> callback = std::move(first->second);
        m_state->callbacks.erase(first);
        // Recorded before unlocking so that reset() can tell this callback is in progress and on
        // which thread.
        m_state->runningId = id;
        m_state->runningThread = std::this_thread::get_id();
        lock.unlock();
        callback();
        lock.lock();
        m_state->runningId = 0;
        // Wakes any reset() waiting for the callback that just finished.
        m_state->callbackFinished.notify_all();
    }
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    std::unique_lock lock(m_state->mutex);
    // An already-cancelled token runs the callback outside the lock and returns an empty
    // Registration, whose reset does nothing.
    if (m_state->cancelled) {
        lock.unlock();
        callback();
        return {};
    }
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    return Registration(m_state, id);
}

CancellationToken::Registration::Registration(std::shared_ptr<State> state, quint64 id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancellationToken::Registration::~Registration()
{
    reset();
}

// The moved-from object is left with no state and id 0, so its destructor does nothing.
CancellationToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationToken::Registration &CancellationToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        // Move assignment first unregisters this object's own callback.
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancellationToken::Registration::reset()
{
    // Both members are cleared first, so a second reset or the destructor after a reset returns at
    // once.
    const std::shared_ptr<State> state = std::exchange(m_state, nullptr);
    const quint64 id = std::exchange(m_id, 0);
    if (!state)
        return;
    std::unique_lock lock(state->mutex);
    // A successful erase means the callback never ran and now never will; if the callback already
    // finished, the wait below returns immediately because runningId differs.
    if (state->callbacks.erase(id) > 0)
        return;
    // Already taken by cancel(): wait until it has run, unless it is this very thread running it.
    if (state->runningThread != std::this_thread::get_id())
        state->callbackFinished.wait(lock, [&] { return state->runningId != id; });
}

} // namespace murvane
