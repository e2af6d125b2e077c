#pragma once
// Picks the Linux backends behind the paste interfaces for the session the program runs in:
// X11 (XTest, EWMH, XInput2) where a display is reachable and the session is not Wayland; the
// paste chord through XTest or a uinput keyboard, chosen per chord for the focused window
// (SessionPasteKeyPoster).

#include "Platform/FocusedTextReader.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Platform/KeyboardHolding.h"
#include "Platform/MouseButtonMonitoring.h"
#include "Platform/PasteKeyPosting.h"
#include "Platform/X11/XTestPostedKeys.h"

#include <memory>

namespace murvane::PasteBackends {

// A display is set and the session is not Wayland, where X11 sees only XWayland windows.
bool isX11Session();

// Logs what reaches which windows. `posted` records what an XTest poster sends, for the key source
// to tell our keys from others'.
std::shared_ptr<PasteKeyPosting> makeKeyPoster(std::shared_ptr<XTestPostedKeys> posted);
// On Wayland these report nothing: X11 sees only XWayland windows there.
std::shared_ptr<FrontmostApplicationSource> makeFrontmostApplicationSource();
std::shared_ptr<MouseButtonMonitoring> makeMouseMonitor();
std::shared_ptr<FocusedTextReader> makeFocusedTextReader();
// None outside an X11 session, or without a display.
std::shared_ptr<KeyboardHolding> makeKeyboardHolders();

} // namespace murvane::PasteBackends
