#pragma once
// Compositing on X11: a compositing manager owns the selection _NET_WM_CM_S<screen> while it runs
// (EWMH). Without an X display (a Wayland session without XWayland) the Wayland compositor always
// composites.

#include "Platform/DesktopCompositing.h"

#include <QString>

struct _XDisplay;

namespace murvane {

class X11Compositing final : public DesktopCompositing {
public:
    explicit X11Compositing(const QString &displayName = {});
    ~X11Compositing() override;
    X11Compositing(const X11Compositing &) = delete;
    X11Compositing &operator=(const X11Compositing &) = delete;

    bool isCompositing() override;

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_selection = 0;
};

} // namespace murvane
