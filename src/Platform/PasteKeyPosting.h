#pragma once
// Posts the paste chord to the focused window: Ctrl+V, Ctrl+Shift+V into a terminal, or
// Shift+Insert into xterm and its kin, which paste the PRIMARY selection.

#include "Platform/PasteboardWriting.h"

#include <QString>

#include <optional>

namespace murvane {

// How synthetic keys get to a window: XTest on the X display, a uinput virtual keyboard, or not
// at all (the text then stays on the clipboard for the user to paste).
enum class PastePath { xTest, uinput, none };

struct PasteRoute {
    PastePath path = PastePath::none;
    QString reason; // for the log: why this path for the focused window
    bool operator==(const PasteRoute &) const = default;
};

// "XTest", "uinput keyboard" or "none", as log lines name the path.
QString pastePathName(PastePath path);

class PasteKeyPosting {
public:
    virtual ~PasteKeyPosting() = default;

    // Main thread. How a chord posted now would reach the focused window.
    virtual PasteRoute route() = 0;
    // Main thread. Which selection the focused window's paste chord reads: the paster puts the
    // text there too.
    virtual PasteboardSelection pasteSelection() { return PasteboardSelection::clipboard; }
    // Main thread. False when nothing could be posted.
    virtual bool postPasteChord() = 0;
    // Main thread, after a chord was posted: the window it went to, where the desktop names one.
    virtual std::optional<quint64> chordTarget() const { return std::nullopt; }
};

} // namespace murvane
