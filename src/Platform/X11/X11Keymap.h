#pragma once
// Which key gives a symbol in a keyboard layout the X server applies. Each keyboard device has a
// layout of its own: under XWayland the user's keyboard has the compositor's layout while XTest's
// keys go through the "Virtual core XTEST keyboard", which keeps the server's default (US) and its
// first group; an XTest event turns the core map and group into the XTEST device's until the
// user's next key. So keys are looked up in the map of the device that will interpret them, and
// under XWayland that device is given the user's layout first. Kept free of X11 headers.

#include <optional>

struct _XDisplay;

namespace murvane::X11Keymap {

enum class Keyboard {
    core,  // the core map: whatever device sent the last key
    xTest, // the device XTest's keys come from
    user,  // the user's own keyboard: under XWayland the compositor's layout; else the core map
};

// The keycode whose unshifted symbol is `keysym` in that keyboard's active group; else the first
// one that gives it in another group (shortcuts of a layout without it go by such a key, as
// toolkits match them); none when no key gives it.
std::optional<int> keycodeFor(_XDisplay *display, unsigned long keysym, Keyboard keyboard = Keyboard::core);

// Under XWayland: gives the XTEST device the layout and the group of the user's keyboard, so that
// XTest's keys neither switch the core map to another layout nor reset the group the user is in.
// True when its layout had to change.
bool giveXTestTheUserLayout(_XDisplay *display);

// Under XWayland: asks the server to tell this connection when the user's keyboard (or the core
// keyboard) gets another layout or group, and answers the event code those notices come as; none elsewhere (nothing to copy).
std::optional<int> watchUserLayout(_XDisplay *display);
// Whether an event read on that connection (an XEvent) tells of such a change; `eventCode` as above.
bool isUserLayoutChange(const void *event, int eventCode);

// X keycodes are evdev codes plus 8.
inline constexpr int evdevOffset = 8;

} // namespace murvane::X11Keymap
