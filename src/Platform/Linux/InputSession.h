#pragma once
// What this desktop session lets the app do with keys, decided in one place: which source watches
// the dictation key and how far it sees, how far synthetic keys reach, and how one paste chord gets
// to the focused window. The key-source factory, the permission checker and the paster all decide
// here, so the key that is watched, the permissions shown and the paste path always agree.
//
// In a Wayland session X11 (XWayland) sees and posts keys only while an X11 window has the focus;
// /dev/input (the "input" group) and /dev/uinput reach every window.

#include "Platform/PasteKeyPosting.h"

#include <QString>

namespace murvane {

// What the decisions depend on, probed from the session (or given by a test).
struct InputSessionFacts {
    QString display;           // $DISPLAY (XWayland's in a Wayland session), empty without one
    bool waylandSession = false;
    bool xinput2 = false;      // the display opens and offers XInput 2.1
    QString x11Problem;        // why not, when it does not
    bool xTest = false;        // the display offers XTest
    int evdevKeyboards = 0;    // keyboards under /dev/input this user can read
    bool uinputWritable = false;

    bool x11Session() const { return !display.isEmpty() && !waylandSession; }
};

// Where keys are seen, or where posted keys arrive.
enum class KeyReach { nowhere, x11Windows, everywhere };

struct KeySourceChoice {
    enum class Kind { x11, evdev };
    Kind kind;
    KeyReach reach;
    QString reason; // the log line's explanation
    bool operator==(const KeySourceChoice &) const = default;
};

[[nodiscard]] KeySourceChoice chooseKeySource(const InputSessionFacts &facts);

// The kind of window that has the keyboard focus: in an X11 session every window is an X11 one;
// in a Wayland session X11 sees a focused window only when it is an XWayland one.
enum class FocusedWindowKind { x11, wayland };

// How a paste chord posted now reaches a window of that kind, and why (for the log).
[[nodiscard]] PasteRoute choosePasteRoute(const InputSessionFacts &facts, FocusedWindowKind focused);
// Over every window the session can focus.
[[nodiscard]] KeyReach pasteReach(const InputSessionFacts &facts);

// Reads the environment, the X display and /dev/uinput. The keyboards under /dev/input are left at
// 0 for the caller to count: that opens every device.
[[nodiscard]] InputSessionFacts probeInputSession();

} // namespace murvane
