#pragma once
// The stores' last try when the app ends: a store whose last write failed (a full disk) writes
// again, as space may be back. Every ending runs them once, after the open edits are stored: the
// app's quit runs them itself (and so does its ending when the display is gone); stores used
// without the app get them when the application quits. Main thread, but for runOffMainThread.

#include <QDeadlineTimer>
#include <QStringList>

#include <functional>
#include <mutex>

class QObject;

namespace murvane::QuitWrites {

// Registers a store's last try for as long as `owner` lives; they run in the order they were
// added. `file` names what it writes, for the log. `writeAgain` runs on the main thread;
// `writeAgainOffMain` in its place when the main thread is held up: it must change nothing the
// main thread reads, only write from what the store holds, read under the store's StoreLock.
void add(QObject *owner, const QString &file, std::function<void()> writeAgain,
         std::function<void()> writeAgainOffMain);

// Runs every last try now.
void run();

// Any thread but the main one, when the main thread is held up and never takes them: runs every
// last try off the main thread, each on a thread of its own, so that one held up on something the
// main thread holds keeps none of the others waiting. From here on the stores are theirs (see
// StoreLock), until the process ends. Returns once all have run or at `deadline`, with the files
// of those still running.
QStringList runOffMainThread(QDeadlineTimer deadline);

// From now on the stores are the last tries' own (see StoreLock), before they run: the ending calls
// it as soon as it takes the main thread as held up. runOffMainThread() does too.
void keepFromMainThread();

// While `quit` lives the application's end runs none of them: the quit runs them, once the open
// edits are stored.
void runByTheQuit(QObject *quit);

// A store's lock against its last try off the main thread. A main thread that was only waiting
// may come back while the try runs: it changes the store only under change(), which the try's
// read() waits for; once the tries run off the main thread, change() never returns (the process
// ends within the quit's bound), so the last state written is the tries' own, and the main thread
// frees nothing they read.
class StoreLock {
public:
    // Around every change of the store (its state or its file); not taken again inside one.
    [[nodiscard]] std::unique_lock<std::mutex> change();
    // Around the last try off the main thread.
    [[nodiscard]] std::unique_lock<std::mutex> read();

private:
    std::mutex m_mutex;
};

} // namespace murvane::QuitWrites
