#pragma once
// Posts the paste chord to the focused window: Ctrl+V, Ctrl+Shift+V into a terminal, or
// Shift+Insert into xterm and its kin, which paste the PRIMARY selection.

#include "Platform/PasteboardWriting.h"

namespace murvane {

class PasteKeyPosting {
public:
    virtual ~PasteKeyPosting() = default;

    // Whether synthetic keys can reach other applications at all.
    virtual bool canPostEvents() const = 0;
    // Main thread. Which selection the focused window's paste chord reads: the paster puts the
    // text there too.
    virtual PasteboardSelection pasteSelection() { return PasteboardSelection::clipboard; }
    // Main thread. False when nothing could be posted.
    virtual bool postPasteChord() = 0;
};

} // namespace murvane
