#pragma once
// The X server going away (a logout's last step, often before the app was asked to quit). Left to
// themselves, Xlib and Qt end the process with exit() from whichever thread noticed first while
// the others still run, and Mesa's GLX dereferences the replies it no longer gets (a crash while a
// window is being made or drawn); either way queued file writes are lost. Here a thread of its own
// watches the display, and the app's own ending runs on whichever thread notices first; a thread
// that faults on the dead connection meanwhile waits for that ending instead of crashing.

namespace murvane::X11DisplayLoss {

// Before the application object is made, with $DISPLAY the display the app will use: from then on
// (while Qt connects, too: a logout during the start) the display going away ends the app.
// `onLost` runs on each thread that notices and must not return; it ends the process. False when
// the display cannot be reached at all; nothing is installed then.
bool install(void (*onLost)());
// Once the application object is made: Qt's own connection counts as well.
void adoptApplicationConnection();

} // namespace murvane::X11DisplayLoss
