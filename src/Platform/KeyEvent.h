#pragma once
// One key going down or up, as a key source reports it: the key in the stored numbering (the
// macOS virtual key codes the settings keep), the device it came from and when it happened.

#include <chrono>
#include <cstdint>
#include <optional>

namespace murvane {

struct KeyEvent {
    // windowSwitch: no key, but the desktop moved the keyboard to another window that was already
    // there while keys were held (its own Alt+Tab, whose Tab the source never sees).
    enum class Kind { down, up, windowSwitch };

    Kind kind = Kind::down;
    std::int64_t keyCode = 0;
    // The source's own id of the device; a key held on one keyboard is not a repeat on another.
    int deviceId = 0;
    // Posted by us (the paster's XTest or uinput keyboard): never the user's key.
    bool fromOwnDevice = false;
    // When the key moved, on the steady clock, as the input system stamped it: a key read late
    // (the thread that reads it was busy) still tells its own time. None: when it was read.
    std::optional<std::chrono::steady_clock::time_point> time;

    bool operator==(const KeyEvent &) const = default;
};

namespace KeyCode {

inline constexpr std::int64_t escape = 53;
inline constexpr std::int64_t leftOption = 58;
inline constexpr std::int64_t rightOption = 61;
inline constexpr std::int64_t fnGlobe = 63;

// Command, Shift, Caps Lock, Option, Control and Fn (54 to 63) only change modifier flags: they
// are never typing, and only their changes count, not their repeats.
constexpr bool isModifier(std::int64_t keyCode)
{
    return keyCode >= 54 && keyCode <= 63;
}

} // namespace KeyCode

} // namespace murvane
