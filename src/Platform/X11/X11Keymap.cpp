/*
 * Finds keycodes in the layout of a chosen keyboard device and copies the user's keyboard layout
 * onto the XTEST device, through Xlib's XKB calls. deviceSpec chooses the device by walking the
 * XInput2 device list for slave keyboards attached to the master named "Virtual core keyboard". It
 * falls back to the core keyboard's spec whenever a step fails or no slave matches.
 * watchUserLayout selects XKB notices only when both the user and XTEST devices are found, and the
 * event code it returns is what isUserLayoutChange compares events against.
 */
#include "Platform/X11/X11Keymap.h"

#include "Platform/X11/XlibIncludes.h"

#include <cstring>

namespace murvane::X11Keymap {

namespace {

// The XKB device spec of the keyboard, or the core keyboard's when the server lists no such device.
unsigned int deviceSpec(Display *display, Keyboard keyboard)
{
    if (keyboard == Keyboard::core)
        return XkbUseCoreKbd;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return XkbUseCoreKbd;
    // Announces XInput 2.0 to the server before listing devices; any failure here leaves the core
    // keyboard's spec.
    int major = 2, minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success)
        return XkbUseCoreKbd;
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    if (!devices)
        return XkbUseCoreKbd;
    // Stays -1 when no master has that name, so no slave's attachment matches and the core spec is
    // returned.
    int master = -1;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XIMasterKeyboard && std::strcmp(devices[i].name, "Virtual core keyboard") == 0)
            master = devices[i].deviceid;
    }
    unsigned int spec = XkbUseCoreKbd;
    // Stops at the first match, since spec leaves XkbUseCoreKbd once set: for Keyboard::xTest a
    // name containing "XTEST", for Keyboard::user a name beginning "xwayland-keyboard".
    for (int i = 0; i < count && spec == XkbUseCoreKbd; ++i) {
        const XIDeviceInfo &device = devices[i];
        if (device.use != XISlaveKeyboard || device.attachment != master)
            continue;
        const bool xTest = std::strstr(device.name, "XTEST") != nullptr;
        // Only XWayland's keyboards carry the session's layout for sure; elsewhere the core map does.
        if (keyboard == Keyboard::xTest ? xTest : std::strncmp(device.name, "xwayland-keyboard", 17) == 0)
            spec = unsigned(device.deviceid);
    }
    XIFreeDeviceInfo(devices);
    return spec;
}

// A key with fewer groups than the layout gives its first group's symbol in the others.
KeySym unshiftedSymbol(XkbDescPtr map, int keycode, int group)
{
    // A key with no groups gives NoSymbol; a group past the key's count falls back to group 0, so
    // a one-group key asked for group 2 answers its group-0, level-0 symbol.
    const int groups = XkbKeyNumGroups(map, keycode);
    if (groups == 0)
        return NoSymbol;
    return XkbKeySymEntry(map, keycode, 0, group < groups ? group : 0);
}

bool sameSymbols(XkbDescPtr a, XkbDescPtr b)
{
    // Different keycode ranges count as different layouts; per key only symbol counts, group
    // counts and the symbols are compared, not key types.
    if (a->min_key_code != b->min_key_code || a->max_key_code != b->max_key_code)
        return false;
    for (int keycode = a->min_key_code; keycode <= a->max_key_code; ++keycode) {
        const int count = XkbKeyNumSyms(a, keycode);
        if (count != XkbKeyNumSyms(b, keycode) || XkbKeyNumGroups(a, keycode) != XkbKeyNumGroups(b, keycode))
            return false;
        for (int i = 0; i < count; ++i) {
            if (XkbKeySymsPtr(a, keycode)[i] != XkbKeySymsPtr(b, keycode)[i])
                return false;
        }
    }
    return true;
}

} // namespace

bool giveXTestTheUserLayout(_XDisplay *display)
{
    if (!display)
        return false;
    const unsigned int user = deviceSpec(display, Keyboard::user);
    const unsigned int xTest = deviceSpec(display, Keyboard::xTest);
    // Without both XWayland's keyboard and the XTEST device there is nothing to copy.
    if (user == XkbUseCoreKbd || xTest == XkbUseCoreKbd)
        return false;
    constexpr unsigned int parts = XkbAllClientInfoMask | XkbAllServerInfoMask;
    XkbDescPtr layout = XkbGetMap(display, parts, user);
    // Only types and symbols of the XTEST device are read, which is all sameSymbols needs.
    XkbDescPtr current = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, xTest);
    bool changed = false;
    if (layout && current && !sameSymbols(layout, current)) {
        // Retargeting the user's map and writing it back copies the layout; skipped when the
        // symbols already match, so repeated calls cost only the reads.
        layout->device_spec = xTest;
        changed = XkbSetMap(display, parts, layout);
    }
    XkbStateRec state{};
    // The locked group is copied even when the map was left alone, so a group switch by itself
    // reaches the XTEST device.
    if (XkbGetState(display, user, &state) == Success)
        XkbLockGroup(display, xTest, state.locked_group);
    if (layout)
        XkbFreeKeyboard(layout, 0, xlib::True);
    if (current)
        XkbFreeKeyboard(current, 0, xlib::True);
    // Waits until the server has taken the map and group before the caller posts keys.
    XSync(display, xlib::False);
    return changed;
}

std::optional<int> watchUserLayout(_XDisplay *display)
{
    if (!display)
        return std::nullopt;
    int opcode = 0, eventCode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventCode, &error, &major, &minor))
        return std::nullopt;
    const unsigned int user = deviceSpec(display, Keyboard::user);
    if (user == XkbUseCoreKbd || deviceSpec(display, Keyboard::xTest) == XkbUseCoreKbd)
        return std::nullopt;
    // XWayland may give its keyboard the compositor's new map without a word on that device; the
    // core keyboard tells once it takes the map over (with the next key). The copy compares
    // before it writes, so the notices our own keys cause cost a look and nothing more.
    constexpr unsigned long groups = XkbGroupLockMask | XkbGroupStateMask;
    // Both devices get the same selections: new-keyboard and map notices in full, state notices
    // only for group changes.
    for (const unsigned int device : {user, unsigned(XkbUseCoreKbd)}) {
        XkbSelectEvents(display, device, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        XkbSelectEventDetails(display, device, XkbStateNotify, groups, groups);
    }
    XFlush(display);
    return eventCode;
}

bool isUserLayoutChange(const void *event, int eventCode)
{
    const auto *any = static_cast<const XkbEvent *>(event);
    if (any->type != eventCode)
        return false;
    switch (any->any.xkb_type) {
    case XkbNewKeyboardNotify:
    case XkbMapNotify:
        return true;
    case XkbStateNotify:
        // A state notice counts only when its changed mask holds a group bit.
        return any->state.changed & (XkbGroupLockMask | XkbGroupStateMask);
    default:
        return false;
    }
}

std::optional<int> keycodeFor(_XDisplay *display, unsigned long keysym, Keyboard keyboard)
{
    if (!display)
        return std::nullopt;
    const unsigned int device = deviceSpec(display, keyboard);
    XkbDescPtr map = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, device);
    if (!map)
        return std::nullopt;
    // Group 0 is searched first when the state cannot be read.
    int activeGroup = 0;
    XkbStateRec state{};
    if (XkbGetState(display, device, &state) == Success)
        activeGroup = state.group;
    std::optional<int> found;
    // First pass: the lowest keycode whose level-0 symbol in the active group (group 0 for keys
    // with fewer groups) is keysym.
    for (int keycode = map->min_key_code; keycode <= map->max_key_code && !found; ++keycode) {
        if (unshiftedSymbol(map, keycode, activeGroup) == keysym)
            found = keycode;
    }
    // Only when the first pass failed: every other group from 0 upward, skipping keys that lack
    // that group; with group 1 active and the symbol only in group 0, it is found here.
    for (int group = 0; group < XkbNumKbdGroups && !found; ++group) {
        if (group == activeGroup)
            continue;
        for (int keycode = map->min_key_code; keycode <= map->max_key_code && !found; ++keycode) {
            if (group < XkbKeyNumGroups(map, keycode) && XkbKeySymEntry(map, keycode, 0, group) == keysym)
                found = keycode;
        }
    }
    XkbFreeKeyboard(map, 0, xlib::True);
    return found;
}

} // namespace murvane::X11Keymap
