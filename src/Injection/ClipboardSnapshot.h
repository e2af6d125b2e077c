#pragma once
// What the clipboard held before a paste, so it can be put back afterwards.

#include "Platform/PasteboardWriting.h"

namespace murvane {

struct ClipboardSnapshot {
    QList<PasteboardItem> items;

    // Types with empty data are left out, and items left with no type are dropped.
    static ClipboardSnapshot capture(const PasteboardWriting &board);

    bool operator==(const ClipboardSnapshot &) const = default;
};

} // namespace murvane
