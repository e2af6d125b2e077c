#pragma once
// The very end of the process, after the app is torn down. Qt's own exit waits for the thread
// pool without limit, so one task still held up (a keyring call that ignores being closed, a
// request the network layer cannot cut short) would keep a quitting app alive for good. The
// tasks get until a deadline; after it the log is written out and the process ends at once.

#include <QDeadlineTimer>

namespace murvane::ProcessEnd {

// Returns once the pool is idle, if that happens before `deadline`; otherwise ends the process
// with `status` and does not return.
void waitForWorkers(QDeadlineTimer deadline, int status);

// The display is gone (see X11DisplayLoss): nothing on screen or on the clipboard can be saved,
// so the files are: the queued writes get a moment, the log says what was cut, and the process
// ends with status 0 from the calling thread, whichever it is.
[[noreturn]] void endForLostDisplay();

} // namespace murvane::ProcessEnd
