#include "Platform/X11/X11Compositing.h"

#include "Platform/X11/XlibIncludes.h"

#include <QByteArray>

namespace murvane {

X11Compositing::X11Compositing(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display)
        return;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    m_selection = XInternAtom(m_display, selection.constData(), xlib::False);
}

X11Compositing::~X11Compositing()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11Compositing::isCompositing()
{
    if (!m_display)
        return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    return XGetSelectionOwner(m_display, m_selection) != xlib::None;
}

} // namespace murvane
