#pragma once
// Reads what the window manager publishes about the active window (EWMH) over an Xlib
// connection. Kept free of X11 headers: their macros clash with Qt and our own names.

#include "Platform/RunningApplication.h"

#include <QRect>

#include <optional>

struct _XDisplay;

namespace murvane::X11WindowQuery {

using WindowId = unsigned long;

// _NET_ACTIVE_WINDOW of the default root window; none without an EWMH window manager, when no
// window is active, or when the active one takes no keyboard input (a panel some window managers
// activate all the same).
std::optional<WindowId> activeWindow(_XDisplay *display);
// The active window, or else the client window that holds the keyboard focus (the user's window
// while a panel that takes no input is the active one).
std::optional<WindowId> focusedClientWindow(_XDisplay *display);
// _NET_WM_PID and WM_CLASS of a window; none when the window is gone.
std::optional<RunningApplication> application(_XDisplay *display, WindowId window);
// Where the window is on the screen; none when it is gone (the active window may have just closed).
std::optional<QRect> geometry(_XDisplay *display, WindowId window);

} // namespace murvane::X11WindowQuery
