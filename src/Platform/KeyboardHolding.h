#pragma once
// Who would take the keys of a paste chord posted now besides the focused window: another
// client's active grab of the keyboard (a keyring or password prompt, a shell's modal dialog, a
// screen locker, an open menu), whichever window is the active one; and password prompts on
// screen. Read from the display as it is now.

#include <QString>

#include <chrono>
#include <functional>

namespace murvane {

struct KeyboardHolders {
    bool grabbed = false;     // another client holds an active grab of the keyboard
    bool promptShown = false; // a password prompt's window is mapped
    bool any() const { return grabbed || promptShown; }
};

class KeyboardHolding {
public:
    // Whether a window of this WM_CLASS (instance, class) is a password prompt.
    using PromptTest = std::function<bool(const QString &instance, const QString &className)>;

    virtual ~KeyboardHolding() = default;

    // Main thread. Must leave the focused window alone: no focus change it reacts to.
    virtual KeyboardHolders holders(const PromptTest &isPrompt) = 0;
    // Main thread. `done` runs once, in a later turn of the event loop: when no prompt window is
    // mapped any more, at once when none is, or after `bound`; with what holds the keyboard then.
    virtual void whenPromptsGone(const PromptTest &isPrompt, std::chrono::milliseconds bound,
                                 std::function<void(KeyboardHolders)> done) = 0;
};

} // namespace murvane
