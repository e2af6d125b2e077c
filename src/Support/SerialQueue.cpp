/*
 * Runs each queue's tasks on one worker thread that loops in State::run over a State shared
 * between the queue and that thread. async() appends under the mutex and wakes the worker. sync()
 * wraps the task with a promise and waits for it, or runs it inline on the worker itself. The
 * destructor sets stopping and joins once the queued tasks are drained, while abandon() drops the
 * pending tasks and detaches. File-writing queues also sit in a global weak list, so
 * unfinishedFileWrites() can wait on each one's idle condition.
 */
#include "Support/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace murvane {

// Shared with the thread, which may outlive the queue once abandoned.
struct SerialQueue::State {
    // Guards tasks, running, stopping and abandoned; wake signals a new task or stopping, idle
    // signals that a task finished.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool running = false; // a task is being run
    bool stopping = false;
    bool abandoned = false;
    std::thread::id thread;
    QString label;

    bool isIdle() const { return tasks.empty() && !running; }

    static void run(const std::shared_ptr<State> &state)
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(state->mutex);
                // With stopping set, the worker still runs every queued task until the deque is
                // empty, which is how the destructor drains the queue.
                state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
                if (state->tasks.empty())
                    return; // stopping and drained
                task = std::move(state->tasks.front());
                state->tasks.pop_front();
                // Set under the same lock as the pop, so isIdle() never sees an empty deque while
                // a task is in flight.
                state->running = true;
            }
            task();
            task = nullptr; // what it held goes on this thread, before the queue counts as idle
            {
                std::lock_guard lock(state->mutex);
                state->running = false;
            }
            state->idle.notify_all();
        }
    }
};

namespace {

std::mutex fileWritersMutex;
std::vector<std::weak_ptr<SerialQueue::State>> fileWriters;

} // namespace

SerialQueue::SerialQueue(QString label, Purpose purpose)
    : m_label(std::move(label))
    , m_state(std::make_shared<State>())
{
    m_state->label = m_label;
    if (purpose == Purpose::fileWrites) {
        std::lock_guard lock(fileWritersMutex);
        // Expired entries are pruned at each registration, so destroyed queues do not pile up.
        std::erase_if(fileWriters, [](const std::weak_ptr<State> &state) { return state.expired(); });
        fileWriters.push_back(m_state);
    }
    // The thread holds its own shared_ptr, so State outlives a queue whose thread was detached by
    // abandon().
    m_thread = std::thread([state = m_state] { State::run(state); });
    m_state->thread = m_thread.get_id();
    // Thread names are capped at 15 bytes; keep the tail, which is the distinctive part of a label.
    QByteArray name = m_label.toUtf8();
    // A 20-byte label keeps its last 15 bytes.
    if (name.size() > 15)
        name = name.right(15);
    pthread_setname_np(m_thread.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->abandoned)
            return;
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()> &task)
{
    // Queuing it here would deadlock, because the worker would wait for itself.
    if (isCurrent()) {
        task();
        return;
    }
    // A task dropped by abandon() drops the promise too, which ends the wait.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // The task is captured by reference; the wait below keeps it alive until the task has run or
    // been dropped.
    async([&task, done = std::move(done)] {
        task();
        done->set_value();
    });
    finished.wait();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_state->thread;
}

bool SerialQueue::waitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->idle.wait_for(lock, limit, [&] { return m_state->isIdle(); });
}

QStringList SerialQueue::unfinishedFileWrites(std::chrono::steady_clock::time_point deadline)
{
    // Strong references are copied out, so the registry lock is not held during the waits and a
    // queue destroyed meanwhile keeps its State.
    std::vector<std::shared_ptr<State>> writers;
    {
        std::lock_guard lock(fileWritersMutex);
        for (const std::weak_ptr<State> &writer : fileWriters) {
            if (std::shared_ptr<State> state = writer.lock())
                writers.push_back(std::move(state));
        }
    }
    QStringList busy;
    for (const std::shared_ptr<State> &state : writers) {
        std::unique_lock lock(state->mutex);
        // An abandoned queue's tasks are gone already; its running one is not waited for again.
        if (!state->idle.wait_until(lock, deadline, [&] { return state->isIdle() || state->abandoned; }))
            busy.append(state->label);
    }
    return busy;
}

std::size_t SerialQueue::abandon()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        // A second call drops nothing and returns 0.
        if (m_state->abandoned)
            return 0;
        m_state->abandoned = true;
        m_state->stopping = true;
        // The dropped tasks are destroyed after the lock is released, on the caller's thread.
        dropped.swap(m_state->tasks);
    }
    m_state->wake.notify_one();
    if (m_thread.joinable())
        m_thread.detach();
    return dropped.size();
}

} // namespace murvane
