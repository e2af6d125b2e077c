#include "Platform/X11/X11SystemTray.h"

namespace murvane {

X11SystemTray::X11SystemTray(const QString &displayName)
    : m_manager("_NET_SYSTEM_TRAY_S", displayName)
{
}

bool X11SystemTray::watch()
{
    if (!m_manager.watchOwner([this] { emit changed(); }))
        return false;
    // A tray that came between the caller's last look and the watch sent no notice we could see.
    if (m_manager.isOwned())
        QMetaObject::invokeMethod(this, &X11SystemTray::changed, Qt::QueuedConnection);
    return true;
}

} // namespace murvane
