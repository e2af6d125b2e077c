/*
 * Asks whether the compositing-manager selection has an owner; with no X display, a set
 * WAYLAND_DISPLAY counts as compositing.
 */
#include "Platform/X11/X11Compositing.h"

namespace murvane {

X11Compositing::X11Compositing(const QString &displayName)
    : m_manager("_NET_WM_CM_S", displayName)
{
}

bool X11Compositing::isCompositing()
{
    if (!m_manager.hasDisplay())
        return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    return m_manager.isOwned();
}

} // namespace murvane
