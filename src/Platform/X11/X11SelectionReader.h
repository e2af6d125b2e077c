#pragma once
// Reads an X selection's data through an X connection of its own on a worker thread, so the
// caller's thread never waits for another program. Every wait is bounded: an owner that is slow
// or never answers costs at most `perRequest` once, and a whole read at most `total`; what was
// read by then is the answer. Large data sent in parts (INCR) is followed to its end. Create and
// ask it on one thread, the one the answers come back to.

#include "Platform/PasteboardWriting.h"
#include "Support/SerialQueue.h"

#include <QByteArray>
#include <QObject>

#include <chrono>

struct xcb_connection_t;

namespace murvane {

struct SelectionReadBounds {
    // Silence allowed on one request (the list of types, one type, one part).
    std::chrono::milliseconds perRequest{150};
    std::chrono::milliseconds total{500};
};

class X11SelectionReader final {
public:
    using Bounds = SelectionReadBounds;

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

private:
    struct Connection;

    const QByteArray m_displayName;
    const Bounds m_bounds;
    std::unique_ptr<Connection> m_connection; // worker thread only
    QObject m_relay; // on the creating thread: answers reach the caller through it
    SerialQueue m_queue{QStringLiteral("selection reader")};
};

} // namespace murvane
