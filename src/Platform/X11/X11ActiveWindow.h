#pragma once
// The frontmost application on X11, from the window manager's _NET_ACTIVE_WINDOW, and notices
// when the active window passes to another process (PropertyNotify on the root window, read
// from the connection's socket on the main thread: no polling).

#include "Platform/FrontmostApplicationSource.h"

#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;
struct _XDisplay;

namespace murvane {

class X11ActiveWindow final : public FrontmostApplicationSource {
public:
    explicit X11ActiveWindow(const QString &displayName = {});
    ~X11ActiveWindow() override;
    X11ActiveWindow(const X11ActiveWindow &) = delete;
    X11ActiveWindow &operator=(const X11ActiveWindow &) = delete;

    bool isAvailable() const { return m_display != nullptr; }

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<QRect> focusedWindowGeometry() override;
    // False without a display or without an EWMH window manager (no _NET_ACTIVE_WINDOW).
    bool startActivationNotices(ActivationHandler handler) override;

private:
    void readEvents();
    void activeWindowChanged();

    _XDisplay *m_display = nullptr;
    unsigned long m_activeWindowAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    ActivationHandler m_handler;
    std::optional<RunningApplication> m_lastActive;
};

} // namespace murvane
