#pragma once
// Reads what the window manager publishes about the active window (EWMH) over an Xlib
// connection. Kept free of X11 headers: their macros clash with Qt and our own names.

#include "Platform/RunningApplication.h"

#include <optional>

struct _XDisplay;

namespace murvane::X11WindowQuery {

using WindowId = unsigned long;

// _NET_ACTIVE_WINDOW of the default root window; none without an EWMH window manager or when no
// window is active.
std::optional<WindowId> activeWindow(_XDisplay *display);
// The active window, or else the client window that holds the keyboard focus.
std::optional<WindowId> focusedClientWindow(_XDisplay *display);
// _NET_WM_PID and WM_CLASS of a window; none when the window is gone.
std::optional<RunningApplication> application(_XDisplay *display, WindowId window);

} // namespace murvane::X11WindowQuery
