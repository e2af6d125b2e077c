#pragma once
// Picks the Linux backends behind the paste interfaces for the session the program runs in:
// X11 (XTest, EWMH, XInput2) where a display is reachable and the session is not Wayland;
// a uinput keyboard where XTest cannot reach; nothing (with a log line) where neither works.

#include "Platform/FocusedTextReader.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Platform/MouseButtonMonitoring.h"
#include "Platform/PasteKeyPosting.h"
#include "Platform/X11/XTestPostedKeys.h"

#include <memory>

namespace murvane::PasteBackends {

// A display is set and the session is not Wayland, where X11 sees only XWayland windows.
bool isX11Session();
// An X11 session whose display offers XTest. Opens a connection: ask once, it cannot change.
bool x11SessionHasXTest();

// `posted` records what an XTest poster sends, for the key source to tell our keys from others'.
std::shared_ptr<PasteKeyPosting> makeKeyPoster(std::shared_ptr<XTestPostedKeys> posted);
// On Wayland these report nothing: X11 sees only XWayland windows there.
std::shared_ptr<FrontmostApplicationSource> makeFrontmostApplicationSource();
std::shared_ptr<MouseButtonMonitoring> makeMouseMonitor();
std::shared_ptr<FocusedTextReader> makeFocusedTextReader();

} // namespace murvane::PasteBackends
