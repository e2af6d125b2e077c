#include "Platform/X11/X11Keymap.h"

#include "Platform/X11/XlibIncludes.h"

namespace murvane::X11Keymap {

namespace {

// A key with fewer groups than the layout gives its first group's symbol in the others.
KeySym unshiftedSymbol(Display *display, int keycode, int group)
{
    const KeySym symbol = XkbKeycodeToKeysym(display, KeyCode(keycode), group, 0);
    if (symbol == NoSymbol && group > 0)
        return XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
    return symbol;
}

} // namespace

std::optional<int> keycodeFor(_XDisplay *display, unsigned long keysym)
{
    if (!display)
        return std::nullopt;
    int activeGroup = 0;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
        activeGroup = state.group;
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        if (unshiftedSymbol(display, keycode, activeGroup) == keysym)
            return keycode;
    }
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        if (group == activeGroup)
            continue;
        for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
            if (XkbKeycodeToKeysym(display, KeyCode(keycode), group, 0) == keysym)
                return keycode;
        }
    }
    return std::nullopt;
}

} // namespace murvane::X11Keymap
