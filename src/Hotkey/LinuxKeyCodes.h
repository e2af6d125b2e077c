#pragma once
// The one table between stored key codes (macOS virtual key codes) and Linux input key codes
// (linux/input-event-codes.h; an X keycode is the Linux code plus 8).

#include <cstdint>
#include <optional>

namespace murvane::LinuxKeyCodes {

// A Linux key without a stored code keeps its Linux code above this base, so it never equals a
// stored code (stored codes are below 128).
inline constexpr std::int64_t unmappedBase = 0x10000;

// The Linux code of a stored key code; none for keys outside the table.
std::optional<int> fromKeyCode(std::int64_t keyCode);
// The stored key code of a Linux key.
std::int64_t toKeyCode(int linuxCode);

} // namespace murvane::LinuxKeyCodes
