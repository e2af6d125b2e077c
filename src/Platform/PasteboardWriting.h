#pragma once
// The clipboard as the paster sees it: read what a selection holds (later, within a bounded
// wait), write it, put it back. X11 has two selections: CLIPBOARD, and PRIMARY, which xterm and
// its kin paste with Shift+Insert.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace murvane {

// One clipboard item: its types (MIME names, or X's own names of text such as UTF8_STRING) with
// their bytes, in the owner's order.
using PasteboardItem = QList<QPair<QString, QByteArray>>;

enum class PasteboardSelection { clipboard, primary };

struct PasteboardContents {
    // Someone held the selection when it was read, whether or not anything could be read.
    bool hasOwner = false;
    // What could be read in time; a type whose data could not be read is left out.
    QList<PasteboardItem> items;
    // The owner left a request unanswered within the bound: `items` may lack what it holds.
    bool timedOut = false;
    // The data types it offered that could not be read (the bound ran out first), by name.
    QStringList unread;

    // The first plain-text type's text, if any.
    std::optional<QString> text() const;

    bool operator==(const PasteboardContents &) const = default;
};

class PasteboardWriting {
public:
    enum class ReadScope { everything, textOnly };
    using ReadDone = std::function<void(PasteboardContents)>;
    // A read of a text written with writeStringSeeingReads, once the one who asked has taken the
    // answer (or is known not to have).
    struct Read {
        // The window that asked for it; none where the desktop does not say who read.
        std::optional<quint64> requestor;
        // When the request reached this process, which a busy thread may get to much later.
        std::chrono::steady_clock::time_point at;
        // False: the one who asked never took the answer (gone, or it gave up waiting).
        bool answered = true;
        // Not a read: another program took the selection over at `at` (the text is no longer ours
        // to serve; `requestor` and `answered` say nothing).
        bool lost = false;
        // The process that asked, as the desktop knows it; none where it does not say.
        std::optional<qint64> requestorProcess;
    };
    // Runs on whichever thread saw the read, without blocking it.
    using ReadSeen = std::function<void(const Read &read)>;

    virtual ~PasteboardWriting() = default;

    // Call on the thread of `context`; `done` runs there later, and not at all once `context` is
    // gone. The caller's thread never waits for the owner, and a slow or silent owner costs at
    // most a short fixed time (what was read by then is answered).
    virtual void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) = 0;
    // Replaces the selection with the items' types (the desktop holds one item: later items only
    // add types the first lacks). Nothing happens for no items.
    virtual void write(PasteboardSelection selection, const QList<PasteboardItem> &items) = 0;
    // One plain-text string.
    virtual void writeString(PasteboardSelection selection, const QString &text) = 0;
    // Gives the selection up, leaving it empty.
    virtual void clear(PasteboardSelection selection) = 0;
    // As writeString; `read` is then told each time a program asks for the text (its data, not
    // only its list of types) while it is still there. False where such reads cannot be seen: the
    // text is written all the same.
    virtual bool writeStringSeeingReads(PasteboardSelection selection, const QString &text, ReadSeen read)
    {
        (void)read;
        writeString(selection, text);
        return false;
    }
    // Whether two windows belong to one program's connection to the desktop: a paste's target
    // reads through a window of its own, not the one the keys went to.
    virtual bool sameClient(quint64 window, quint64 other) const { return window == other; }
    // The process whose connection made `window`, as the desktop knows it; none where it does not
    // say. A program may read the clipboard over a connection other than its window's.
    virtual std::optional<qint64> processOf(quint64 window) const
    {
        (void)window;
        return std::nullopt;
    }
    // Main thread: whether the selection still holds what this process wrote there last, as the
    // desktop says now. Known without reading the selection back (which would need this very
    // thread to answer).
    virtual bool holdsOwnWrite(PasteboardSelection selection) const
    {
        (void)selection;
        return false;
    }
    // While a paste has the clipboard for the moment: what the user had there, which a hand-over
    // at quit keeps in place of the paste's text. None once the clipboard is the user's again.
    virtual void lendClipboard(std::optional<QList<PasteboardItem>> usersItems) { (void)usersItems; }
    // At quit, while the app still turns its event loop (the taker reads from it): a clipboard
    // this process owns is handed to something that outlives it, so the user's clipboard does not
    // die with the app; a password manager's secret is let go instead. `done` runs on the thread
    // of `context` within about `limit`. By default at once, with nothing done.
    virtual void keepAfterQuit(std::chrono::milliseconds limit, QObject *context, std::function<void()> done)
    {
        (void)limit;
        (void)context;
        done();
    }
};

} // namespace murvane
