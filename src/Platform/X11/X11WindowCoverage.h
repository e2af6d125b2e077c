#pragma once
// Window coverage on X11: VisibilityNotify events on a window of ours, selected and read through
// an X connection of this object's own (Qt selects none for ordinary windows), from its socket on
// the main thread. Only for Qt's X11 backend (XWayland included): elsewhere a window id names no
// X window.

#include "Platform/WindowCoverage.h"

#include <QSet>
#include <QString>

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

    _XDisplay *m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QSet<quintptr> m_windows;
};

} // namespace murvane
