#pragma once
// Compositing on X11: a compositing manager owns the selection _NET_WM_CM_S<screen> while it runs
// (EWMH). Without an X display (a Wayland session without XWayland) the Wayland compositor always
// composites.

#include "Platform/DesktopCompositing.h"
#include "Platform/X11/X11SelectionOwner.h"

#include <QString>

namespace murvane {

class X11Compositing final : public DesktopCompositing {
public:
    explicit X11Compositing(const QString &displayName = {});

    bool isCompositing() override;

private:
    X11SelectionOwner m_manager;
};

} // namespace murvane
