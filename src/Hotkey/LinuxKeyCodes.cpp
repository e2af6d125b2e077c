#include "Hotkey/LinuxKeyCodes.h"

#include <linux/input-event-codes.h>

#include <array>
#include <utility>

namespace murvane::LinuxKeyCodes {

namespace {

// The dictation keys (F1-F19, the Option keys as Alt, Fn, Escape) and the other modifiers, which
// must read as flag changes rather than typing.
constexpr std::array<std::pair<std::int64_t, int>, 30> table{{
    {122, KEY_F1},  {120, KEY_F2},  {99, KEY_F3},   {118, KEY_F4},  {96, KEY_F5},   {97, KEY_F6},
    {98, KEY_F7},   {100, KEY_F8},  {101, KEY_F9},  {109, KEY_F10}, {103, KEY_F11}, {111, KEY_F12},
    {105, KEY_F13}, {107, KEY_F14}, {113, KEY_F15}, {106, KEY_F16}, {64, KEY_F17},  {79, KEY_F18},
    {80, KEY_F19},
    {53, KEY_ESC},
    {58, KEY_LEFTALT},   {61, KEY_RIGHTALT},   {63, KEY_FN},
    {56, KEY_LEFTSHIFT}, {60, KEY_RIGHTSHIFT}, {59, KEY_LEFTCTRL}, {62, KEY_RIGHTCTRL},
    {55, KEY_LEFTMETA},  {54, KEY_RIGHTMETA},  {57, KEY_CAPSLOCK},
}};

} // namespace

std::optional<int> fromKeyCode(std::int64_t keyCode)
{
    for (const auto &[stored, input] : table) {
        if (stored == keyCode)
            return input;
    }
    return std::nullopt;
}

std::int64_t toKeyCode(int linuxCode)
{
    for (const auto &[stored, input] : table) {
        if (input == linuxCode)
            return stored;
    }
    return unmappedBase + linuxCode;
}

} // namespace murvane::LinuxKeyCodes
