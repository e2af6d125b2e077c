#pragma once
// Records each paste chord; a test can act at that moment (look at the clipboard, copy something).

#include "Platform/PasteKeyPosting.h"

#include <functional>

namespace murvane::test {

class FakeKeyPoster final : public PasteKeyPosting {
public:
    bool canPostEvents() const override { return canPost; }
    PasteboardSelection pasteSelection() override { return selection; }
    bool postPasteChord() override
    {
        ++chords;
        if (onChord)
            onChord();
        return postSucceeds;
    }

    bool canPost = true;
    bool postSucceeds = true;
    PasteboardSelection selection = PasteboardSelection::clipboard;
    int chords = 0;
    std::function<void()> onChord;
};

} // namespace murvane::test
