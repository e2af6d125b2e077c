#pragma once
// Whether some client owns the manager selection <prefix><screen> of the default screen, the way
// EWMH's managers (compositing manager, system tray) announce that they run.

#include <QByteArray>
#include <QString>

struct _XDisplay;

namespace murvane {

class X11SelectionOwner final {
public:
    explicit X11SelectionOwner(const QByteArray &prefix, const QString &displayName = {});
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner &) = delete;
    X11SelectionOwner &operator=(const X11SelectionOwner &) = delete;

    // False without an X display.
    bool hasDisplay() const { return m_display != nullptr; }
    bool isOwned() const;

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_selection = 0;
};

} // namespace murvane
