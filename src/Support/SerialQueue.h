#pragma once
// A serial dispatch queue: one worker thread running tasks in submission order.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace murvane {

class SerialQueue final {
public:
    // A queue that writes the user's files is counted by unfinishedFileWrites().
    enum class Purpose { tasks, fileWrites };

    explicit SerialQueue(QString label, Purpose purpose = Purpose::tasks);
    ~SerialQueue(); // runs what is already queued, then stops (unless abandoned)
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> task);
    // Blocks until the task has run; runs it inline when called from the queue's own thread.
    void sync(const std::function<void()> &task);
    bool isCurrent() const;
    const QString &label() const { return m_label; }

    // Waits until every task queued so far has run, at most `limit`; true when they have.
    bool waitUntilIdle(std::chrono::milliseconds limit);
    // For a queue whose running task may never return (a call waiting on a prompt): the tasks not
    // yet started are dropped, later ones are refused, and the thread is left to end on its own
    // once the running task returns, so the destructor no longer waits for it. Returns how many
    // tasks were dropped.
    std::size_t abandon();

    // From any thread, needing no event loop (a quit whose main thread is held up): waits until
    // every file-writing queue has run what it was given, at most until `deadline`; the labels of
    // those still busy then.
    static QStringList unfinishedFileWrites(std::chrono::steady_clock::time_point deadline);

    struct State; // opaque: shared with the thread

private:

    const QString m_label;
    const std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace murvane
