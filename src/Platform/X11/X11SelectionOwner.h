#pragma once
// Whether some client owns the manager selection <prefix><screen> of the default screen, the way
// EWMH's managers (compositing manager, system tray) announce that they run, and notices when it
// changes hands (XFIXES selection events, read from the connection's socket: no polling).

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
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

    // Main thread. `changed` runs there whenever the selection is taken or its owner gives it up
    // or goes away; false without a display or without XFIXES (then nothing is announced).
    bool watchOwner(std::function<void()> changed);
    // May be called from `changed` itself.
    void stopWatching();

private:
    void selectNotices(bool on);
    void readEvents() const;

    _XDisplay *m_display = nullptr;
    unsigned long m_selection = 0;
    int m_fixesEventBase = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_changed;
};

} // namespace murvane
