#pragma once
// Whether the desktop runs an XEmbed system tray (the freedesktop tray of panels without
// StatusNotifierItem support: its manager owns _NET_SYSTEM_TRAY_S<screen>). A panel can start
// after the app: while watched, a tray manager coming or going is announced as it happens, so
// nobody has to ask again and again. Answers from a local round trip at most.

#include <QObject>

namespace murvane {

class XEmbedTrayPresence : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isPresent() = 0;
    // Main thread. Starts the announcements; false where none can come (no display, or an X
    // server without the XFIXES extension). A manager already there when it starts is announced
    // too.
    virtual bool watch() = 0;
    virtual void stopWatching() = 0;

signals:
    // The tray manager's selection changed hands: ask isPresent().
    void changed();
};

} // namespace murvane
