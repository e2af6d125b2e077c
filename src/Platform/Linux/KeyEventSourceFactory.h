#pragma once
// Builds the key source the hotkey monitor listens to, as the session allows (InputSession): X11
// XInput2 in an X11 session, evdev where X11 cannot see other programs' keys (Wayland) or there is
// no X display, and XWayland's keys in a Wayland session without readable keyboards.

#include "Platform/KeyEventSource.h"
#include "Platform/Linux/InputSession.h"
#include "Platform/X11/XTestPostedKeys.h"

#include <memory>

namespace murvane {

// Writes one log line saying which source and why, and builds it.
std::unique_ptr<KeyEventSource> makeKeyEventSource(const KeySourceChoice &choice,
                                                   std::shared_ptr<XTestPostedKeys> posted);

// Probes this session, then as above. `posted` is the paste poster's record: XTest keys not in it
// are the user's.
std::unique_ptr<KeyEventSource> makeKeyEventSource(std::shared_ptr<XTestPostedKeys> posted);

} // namespace murvane
