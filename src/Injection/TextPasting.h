#pragma once
// Puts a finished text at the user's cursor, whatever application is in front.

#include <QString>

#include <functional>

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
    // Any thread. Writes the text to the clipboard and posts no paste keys: the focus is where
    // nothing may be typed. Answers leftOnClipboard (refused for an empty text).
    virtual PasteOutcome leaveOnClipboard(const QString &text) = 0;

    // Told, on the main thread, of a text answered `pasting` whose paste keys then reached no
    // window (the focus had moved where none reach): it is only on the clipboard after all.
    using NotPastedHandler = std::function<void(const QString &text)>;
    virtual void setNotPastedHandler(NotPastedHandler handler) { (void)handler; }
    // Told, on the main thread, of such a text that its window read after all: it was pasted.
    using PastedAfterAllHandler = std::function<void(const QString &text)>;
    virtual void setPastedAfterAllHandler(PastedAfterAllHandler handler) { (void)handler; }
};

} // namespace murvane
