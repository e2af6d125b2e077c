#pragma once
// Records each paste chord; a test can act at that moment (look at the clipboard, copy something).

#include "Platform/PasteKeyPosting.h"

#include <functional>

namespace murvane::test {

class FakeKeyPoster final : public PasteKeyPosting {
public:
    PasteRoute route() override
    {
        if (!canPost)
            return {PastePath::none, QStringLiteral("the fake cannot post")};
        return {path, QStringLiteral("the fake's")};
    }
    PasteboardSelection pasteSelection() override { return selection; }
    bool postPasteChord() override
    {
        ++chords;
        if (onChord)
            onChord();
        // As the session's poster: the route is asked again for the chord.
        return canPost && postSucceeds;
    }
    std::optional<quint64> chordTarget() const override { return target; }

    bool canPost = true;
    PastePath path = PastePath::xTest; // while it can post
    bool postSucceeds = true;
    PasteboardSelection selection = PasteboardSelection::clipboard;
    int chords = 0;
    std::function<void()> onChord;
    // The window the chords go to; none: not known.
    std::optional<quint64> target;
};

} // namespace murvane::test
