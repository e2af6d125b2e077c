#pragma once
// Puts a finished text at the user's cursor, whatever application is in front.

#include <QString>

#include <functional>

class QObject;

namespace murvane {

// What became of a text handed to the paster.
enum class PasteOutcome {
    refused,         // an empty text: nothing happens
    pasting,         // it goes to the clipboard and the paste keys go to the focused window
    leftOnClipboard, // no paste keys reach the focused window: the text waits on the clipboard
};

// What the paster learned later of a text answered `pasting`, in the order it learns it.
enum class PasteVerdict {
    pasted,         // the window the chord went to took the text (or reads cannot be seen: the chord is out)
    stillWaiting,   // the chord is out and that window has not taken it yet; more follows
    notPasted,      // it never took it: the text is left on the clipboard (unless something was copied since)
    pastedAfterAll, // it took the text after it was said to be left on the clipboard
    // Another program took the clipboard over with the same text before that window read it (a
    // clipboard manager): the window reads from that program, so whether it pasted cannot be seen.
    unconfirmed,
};

class TextPasting {
public:
    virtual ~TextPasting() = default;

    // Any thread. Decided when the text arrives, for the window that has the focus then.
    virtual PasteOutcome paste(const QString &text) = 0;
    // Any thread. Writes the text to the clipboard and posts no paste keys: the focus is where
    // nothing may be typed. Answers leftOnClipboard (refused for an empty text).
    virtual PasteOutcome leaveOnClipboard(const QString &text) = 0;

    // Told, on the main thread, what became of a text answered `pasting`. A paster that tells
    // verdicts tells one of pasted, notPasted or unconfirmed for each such text (none once quitting
    // has begun); one that does not is taken to have pasted it.
    using VerdictHandler = std::function<void(const QString &text, PasteVerdict verdict)>;
    virtual void setVerdictHandler(VerdictHandler handler) { (void)handler; }
    virtual bool tellsVerdicts() const { return false; }
    // Whether the clipboard holds `text` now, as the desktop says: told to `done` on the thread of
    // `context`, possibly at once. By default it does.
    virtual void whetherOnClipboard(const QString &text, QObject *context, std::function<void(bool)> done)
    {
        (void)text;
        (void)context;
        done(true);
    }
};

} // namespace murvane
