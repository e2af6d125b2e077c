#pragma once
// Which key gives a symbol in the keyboard layout the X server applies now. In a Wayland session
// XWayland takes its layout from the compositor, so this is also the layout the compositor applies
// to a uinput keyboard's keys. Kept free of X11 headers.

#include <optional>

struct _XDisplay;

namespace murvane::X11Keymap {

// The keycode whose unshifted symbol is `keysym` in the layout's active group; else the first one
// that gives it in another group (shortcuts of a layout without it go by such a key, as toolkits
// match them); none when no key gives it.
std::optional<int> keycodeFor(_XDisplay *display, unsigned long keysym);

// X keycodes are evdev codes plus 8.
inline constexpr int evdevOffset = 8;

} // namespace murvane::X11Keymap
