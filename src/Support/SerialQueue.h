#pragma once
// A serial dispatch queue: one worker thread running tasks in submission order.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace murvane {

class SerialQueue final {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue(); // runs what is already queued, then stops
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> task);
    // Blocks until the task has run; runs it inline when called from the queue's own thread.
    void sync(const std::function<void()> &task);
    bool isCurrent() const;
    const QString &label() const { return m_label; }

private:
    void run();

    const QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace murvane
