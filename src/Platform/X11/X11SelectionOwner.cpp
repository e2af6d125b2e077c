#include "Platform/X11/X11SelectionOwner.h"

#include "Platform/X11/XlibIncludes.h"

namespace murvane {

X11SelectionOwner::X11SelectionOwner(const QByteArray &prefix, const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display)
        return;
    const QByteArray selection = prefix + QByteArray::number(DefaultScreen(m_display));
    m_selection = XInternAtom(m_display, selection.constData(), xlib::False);
}

X11SelectionOwner::~X11SelectionOwner()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11SelectionOwner::isOwned() const
{
    return m_display && XGetSelectionOwner(m_display, m_selection) != xlib::None;
}

} // namespace murvane
