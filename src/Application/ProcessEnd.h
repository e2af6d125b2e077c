#pragma once
// The very end of the process, after the app is torn down or when its display is gone. Qt's own
// exit waits for the thread pool without limit, so one task still held up (a keyring call that
// ignores being closed, a request the network layer cannot cut short) would keep a quitting app
// alive for good. The tasks get until a deadline; after it the log is written out and the process
// ends at once.

#include <QDeadlineTimer>
#include <QStringList>

#include <functional>

namespace murvane::ProcessEnd {

// Returns once the pool is idle, if that happens before `deadline`; otherwise ends the process
// with `status` and does not return.
void waitForWorkers(QDeadlineTimer deadline, int status);

// What the app does of a quit when its display is gone (nothing on screen or on the clipboard can
// be saved). `mainPart` runs on the main thread: the open edits stored and the files written.
// `offMainPart` runs in its place, on a thread of its own, when the main thread is held up and
// never takes it: the stores' last tries from what they hold, none of them waiting on the main
// thread or on each other; it returns the files it could not finish by `deadline`. Empty: none
// (before the app is built, and once it is gone). Main thread. Emptied once the display is gone,
// the main thread runs the app's part there, or, when it runs off the main thread, waits there for
// the end: the app is never torn down beside it.
void setLostDisplayEnding(std::function<void()> mainPart, std::function<QStringList(QDeadlineTimer)> offMainPart);

// The display is gone (see X11DisplayLoss), noticed on the calling thread, whichever it is; it may
// be called on several. The main thread runs the app's part (posted to it when another thread
// noticed first) and then ends the process with status 0, the log saying what happened. A main
// thread that has not taken it by the quit's backstop is held up: the part off the main thread
// runs instead, and the queued writes get the rest of the quit's bound; the log says what was cut.
// Nothing of it runs in a signal handler. Before the app is built the queued writes get a moment.
// Does not return.
[[noreturn]] void endForLostDisplay();

} // namespace murvane::ProcessEnd
