#pragma once
// What one selection held before a paste, so it can be put back afterwards.

#include "Platform/PasteboardWriting.h"

namespace murvane {

struct ClipboardSnapshot {
    PasteboardSelection selection = PasteboardSelection::clipboard;
    // Someone held it: when nothing of theirs could be read, there is nothing to put back.
    bool hadOwner = false;
    QList<PasteboardItem> items;
    // Types it offered that could not be read in time: they cannot be put back.
    QStringList unread;

    // Types with empty data are left out, and items left with no type are dropped.
    static ClipboardSnapshot of(PasteboardSelection selection, const PasteboardContents &contents);

    bool operator==(const ClipboardSnapshot &) const = default;
};

} // namespace murvane
