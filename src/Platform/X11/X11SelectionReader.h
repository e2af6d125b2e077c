#pragma once
// Reads an X selection's data through an X connection of its own on a worker thread, so the
// caller's thread never waits for another program; the same way it asks the desktop's clipboard
// manager to save the clipboard. Every wait is bounded: an owner that is slow
// or never answers costs at most `perRequest` once, and a whole read at most `total`; what was
// read by then is the answer. Large data sent in parts (INCR) is followed to its end. Create and
// ask it on one thread, the one the answers come back to.

#include "Platform/PasteboardWriting.h"
#include "Support/SerialQueue.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <functional>

struct xcb_connection_t;

namespace murvane {

struct SelectionReadBounds {
    // Silence allowed on one request (the list of types, one type, one part): on a loaded machine
    // an owner can take a good part of a second to get to it.
    std::chrono::milliseconds perRequest{1500};
    std::chrono::milliseconds total{3000};
};

class X11SelectionReader final {
public:
    using Bounds = SelectionReadBounds;
    enum class ManagerSave {
        noManager, // nobody holds CLIPBOARD_MANAGER
        saved,     // the manager took a copy of the clipboard
        refused,   // it answered without saving
        noAnswer,  // not in time
    };

    // An empty display name means $DISPLAY. Connects on first use.
    explicit X11SelectionReader(QByteArray displayName = {}, Bounds bounds = {});
    ~X11SelectionReader(); // finishes the reads already asked for (each bounded)
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    // As PasteboardWriting::read.
    void read(PasteboardSelection selection, PasteboardWriting::ReadScope scope, QObject *context,
              PasteboardWriting::ReadDone done);

    // Worker side, exposed for the benchmark and tests: one read, blocking the calling thread.
    PasteboardContents readNow(PasteboardSelection selection, PasteboardWriting::ReadScope scope);

    // The clipboard manager's SAVE_TARGETS request: the manager then reads the clipboard from its
    // owner, which must go on answering meanwhile (its thread is never the one that waits here).
    // `done` runs on `context`'s thread after at most `limit`, not at all once `context` is gone.
    void askManagerToSave(std::chrono::milliseconds limit, QObject *context, std::function<void(ManagerSave)> done);

private:
    struct Connection;

    Connection *connection();
    ManagerSave askManagerToSaveNow(std::chrono::milliseconds limit);

    const QByteArray m_displayName;
    const Bounds m_bounds;
    std::unique_ptr<Connection> m_connection; // worker thread only
    QObject m_relay; // on the creating thread: answers reach the caller through it
    SerialQueue m_queue{QStringLiteral("selection reader")};
};

} // namespace murvane
