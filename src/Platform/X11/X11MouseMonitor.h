#pragma once
// Left, right and middle button presses anywhere on an X11 screen, from XInput2 raw events on the
// root window (listen-only, no grab; buttons 4 to 7 are scrolling and do not count).

#include "Platform/MouseButtonMonitoring.h"

#include <QString>

#include <memory>

class QSocketNotifier;
struct _XDisplay;

namespace murvane {

class X11MouseMonitor final : public MouseButtonMonitoring {
public:
    explicit X11MouseMonitor(const QString &displayName = {});
    ~X11MouseMonitor() override;
    X11MouseMonitor(const X11MouseMonitor &) = delete;
    X11MouseMonitor &operator=(const X11MouseMonitor &) = delete;

    // False without a display or without XInput 2.2.
    bool start(std::function<void()> onPress) override;

private:
    void readEvents();

    _XDisplay *m_display = nullptr;
    int m_xiOpcode = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onPress;
};

} // namespace murvane
