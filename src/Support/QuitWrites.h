#pragma once
// The stores' last try when the app ends: a store whose last write failed (a full disk) writes
// again, as space may be back. Every ending runs them once, after the open edits are stored: the
// app's quit runs them itself (and so does its ending when the display is gone); stores used
// without the app get them when the application quits. Main thread.

#include <functional>

class QObject;

namespace murvane::QuitWrites {

// Registers `writeAgain` for as long as `owner` lives; they run in the order they were added.
void add(QObject *owner, std::function<void()> writeAgain);

// Runs every last try now.
void run();

// While `quit` lives the application's end runs none of them: the quit runs them, once the open
// edits are stored.
void runByTheQuit(QObject *quit);

} // namespace murvane::QuitWrites
