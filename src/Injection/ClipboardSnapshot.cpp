/*
 * Builds a snapshot from one selection's read contents: the owner flag and the unread types pass
 * through as given, while the items are copied with empty data filtered out.
 */
#include "Injection/ClipboardSnapshot.h"

namespace murvane {

ClipboardSnapshot ClipboardSnapshot::of(PasteboardSelection selection, const PasteboardContents &contents)
{
    ClipboardSnapshot snapshot{selection, contents.hasOwner, {}, contents.unread};
    for (const PasteboardItem &item : contents.items) {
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
