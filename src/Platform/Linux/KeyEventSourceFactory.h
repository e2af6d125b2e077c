#pragma once
// Picks the key source the hotkey monitor listens to: X11 XInput2 in an X11 session, evdev where
// X11 cannot see other programs' keys (Wayland) or there is no X display.

#include "Platform/KeyEventSource.h"
#include "Platform/X11/XTestPostedKeys.h"

#include <QString>

#include <memory>

namespace murvane {

// What the choice depends on, gathered from the environment (or given by a test).
struct KeySourceFacts {
    QString display;         // $DISPLAY, empty without one
    bool waylandSession = false;
    bool xinput2 = false;    // the display opens and offers XInput 2.1
    QString x11Problem;      // why not, when it does not
    int evdevKeyboards = 0;  // keyboards under /dev/input this user can read
};

struct KeySourceChoice {
    enum class Kind { x11, evdev };
    Kind kind;
    QString reason; // the log line's explanation
    bool operator==(const KeySourceChoice &) const = default;
};

[[nodiscard]] KeySourceChoice chooseKeySource(const KeySourceFacts &facts);

// Probes this session, chooses, writes one log line saying which source and why, and builds it.
// `posted` is the paste poster's record: XTest keys not in it are the user's.
std::unique_ptr<KeyEventSource> makeKeyEventSource(std::shared_ptr<XTestPostedKeys> posted);

} // namespace murvane
