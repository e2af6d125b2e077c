#include "Injection/ClipboardSnapshot.h"

namespace murvane {

ClipboardSnapshot ClipboardSnapshot::capture(const PasteboardWriting &board)
{
    ClipboardSnapshot snapshot;
    for (const PasteboardItem &item : board.readItems()) {
        PasteboardItem kept;
        for (const auto &[type, data] : item) {
            if (!data.isEmpty())
                kept.append({type, data});
        }
        if (!kept.isEmpty())
            snapshot.items.append(kept);
    }
    return snapshot;
}

} // namespace murvane
