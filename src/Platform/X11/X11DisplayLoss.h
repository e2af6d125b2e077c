#pragma once
// The X server going away (a logout's last step, often before the app was asked to quit). Left to
// themselves, Xlib and Qt end the process with exit() from whichever thread noticed first, while
// the others still run: static objects are destroyed under them (a crash) and queued file writes
// are lost. Here the first thread to notice calls the app's own ending instead.

namespace murvane::X11DisplayLoss {

// After the application object is made (Qt installs a handler of its own as it connects). `onLost`
// runs once, on the thread that noticed, and must not return; a second thread that notices waits
// for it to end the process.
void install(void (*onLost)());

} // namespace murvane::X11DisplayLoss
