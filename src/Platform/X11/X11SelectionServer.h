#pragma once
// Holds CLIPBOARD and PRIMARY with data of this process on an X connection and a thread of its
// own, so every request is answered as it arrives whatever the main thread is doing: a program
// that pastes never waits on a busy main thread (nor gives up on it), and each read of what is
// served is told with the moment it reached us, once the program has taken the answer (under ICCCM
// a requestor deletes the property it was given once it has read it; one that gave up waiting
// does not), and so is the selection being taken over by another program. Each
// type is offered under its own name with its own bytes; text also as UTF8_STRING and TEXT where
// it lacks them. Large data goes in parts (INCR); MULTIPLE is answered. Thread-safe.

#include "Platform/PasteboardWriting.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class X11SelectionServer final {
public:
    using Clock = std::chrono::steady_clock;
    // A program asked for the data (not for the list of types), and took it or did not.
    struct Read {
        std::uint32_t requestor = 0; // the window it asked through
        Clock::time_point at;        // when the request reached this process
        bool answered = true;        // false: it never took the answer (gone, or gave up waiting)
        bool lost = false;           // not a read: another program took the selection at `at`
        // The process the asker's client runs in, as the server knows it; none where it cannot say.
        std::optional<qint64> requestorProcess;
    };
    // Runs on the server's thread; must not block.
    using ReadSeen = std::function<void(const Read &)>;

    // An empty display name means $DISPLAY. Connects on first use.
    explicit X11SelectionServer(QByteArray displayName = {});
    ~X11SelectionServer(); // lets go of whatever it holds
    X11SelectionServer(const X11SelectionServer &) = delete;
    X11SelectionServer &operator=(const X11SelectionServer &) = delete;

    // Takes `selection` and serves `items` there (the desktop holds one item: later items only add
    // types the first lacks), telling `reads` of each read. False when the display cannot be
    // reached or the selection was not taken.
    bool serve(PasteboardSelection selection, const QList<PasteboardItem> &items, ReadSeen reads = {});
    // Leaves the selection empty, if it is still ours.
    void release(PasteboardSelection selection);
    // Whether the desktop says it holds the selection now (a round trip).
    bool holds(PasteboardSelection selection) const;
    // What it serves there, while it holds it.
    PasteboardItem served(PasteboardSelection selection) const;
    // The process whose client made `window`, as the server knows it (a round trip); none before
    // it connected, or where the server cannot say.
    std::optional<qint64> processOf(std::uint32_t window) const;
    // The window it holds selections with; 0 before it connected.
    std::uint32_t window() const;

private:
    struct Server;
    Server *server() const;

    const QByteArray m_displayName;
    mutable std::unique_ptr<Server> m_server;
};

} // namespace murvane
