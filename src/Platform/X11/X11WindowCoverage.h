#pragma once
// Window coverage on X11, judged from the stacking order and the geometry of the mapped windows
// above ours, through an X connection of this object's own read from its socket on the main
// thread. The server's own VisibilityNotify says nothing under a compositing manager, nor for a
// window with an alpha channel: the server draws such windows into pictures of their own. The
// stacking is looked at again a moment after a window on the desktop is mapped, moved, restacked
// or goes, never on a timer. Only for Qt's X11 backend (XWayland included): elsewhere a window id
// names no X window.

#include "Platform/WindowCoverage.h"

#include <QHash>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;
struct _XDisplay;

namespace murvane {

class X11WindowCoverage final : public WindowCoverage {
    Q_OBJECT

public:
    explicit X11WindowCoverage(const QString &displayName = {});
    ~X11WindowCoverage() override;

    bool watch(quintptr windowId) override;
    void forget(quintptr windowId) override;

private:
    void readEvents();
    void judgeStacking();
    // Whether the mapped windows stacked above `window`'s top-level window cover it whole.
    bool coveredByWindowsAbove(quintptr window);
    void selectDesktopChanges(bool select);

    _XDisplay *m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Each watched window with whether it was last reported covered.
    QHash<quintptr, bool> m_windows;
    // Changes on the desktop come in bursts (a window dragged): judged once the burst has settled a
    // little.
    QTimer m_judgeSoon;
    bool m_desktopSelected = false;
};

} // namespace murvane
