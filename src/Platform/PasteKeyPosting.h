#pragma once
// Posts the paste chord (Ctrl+V, or Ctrl+Shift+V into a terminal) to the focused window.

namespace murvane {

class PasteKeyPosting {
public:
    virtual ~PasteKeyPosting() = default;

    // Whether synthetic keys can reach other applications at all.
    virtual bool canPostEvents() const = 0;
    // Main thread. False when nothing could be posted.
    virtual bool postPasteChord() = 0;
};

} // namespace murvane
