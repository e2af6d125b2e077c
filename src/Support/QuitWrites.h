#pragma once
// The stores' last try when the app ends: a store whose last write failed (a full disk) writes
// again, as space may be back. Every ending runs them once, after the open edits are stored: the
// app's quit runs them itself (and so does its ending when the display is gone); stores used
// without the app get them when the application quits. Main thread, but for runOffMainThread.

#include <QDeadlineTimer>
#include <QStringList>

#include <functional>

class QObject;

namespace murvane::QuitWrites {

// Registers `writeAgain` for as long as `owner` lives; they run in the order they were added.
// `file` names what it writes, for the log.
void add(QObject *owner, const QString &file, std::function<void()> writeAgain);

// Runs every last try now.
void run();

// Any thread but the main one, when the main thread is held up and never takes them: runs every
// last try, each on a thread of its own, so that one held up on something the main thread holds
// keeps none of the others waiting. Returns once all have run or at `deadline`, with the files of
// those still running.
QStringList runOffMainThread(QDeadlineTimer deadline);

// While `quit` lives the application's end runs none of them: the quit runs them, once the open
// edits are stored.
void runByTheQuit(QObject *quit);

} // namespace murvane::QuitWrites
