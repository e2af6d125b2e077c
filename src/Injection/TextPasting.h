#pragma once
// Puts a finished text at the user's cursor, whatever application is in front.

#include <QString>

namespace murvane {

// What became of a text handed to the paster.
enum class PasteOutcome {
    refused,         // an empty text: nothing happens
    pasting,         // it goes to the clipboard and the paste keys go to the focused window
    leftOnClipboard, // no paste keys reach the focused window: the text waits on the clipboard
};

class TextPasting {
public:
    virtual ~TextPasting() = default;

    // Any thread. Decided when the text arrives, for the window that has the focus then.
    virtual PasteOutcome paste(const QString &text) = 0;
};

} // namespace murvane
