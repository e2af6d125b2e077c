#include "Platform/X11/X11WindowCoverage.h"

#include "Platform/X11/XlibIncludes.h"

#include <QSocketNotifier>

namespace murvane {

X11WindowCoverage::X11WindowCoverage(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
}

X11WindowCoverage::~X11WindowCoverage()
{
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11WindowCoverage::watch(quintptr windowId)
{
    if (!m_display || windowId == 0)
        return false;
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11WindowCoverage::readEvents);
    }
    m_windows.insert(windowId);
    XSelectInput(m_display, Window(windowId), VisibilityChangeMask);
    // Selected before anything another connection does next (a window mapped over ours) reaches
    // the server; what the round trip read is not seen by the socket notifier, so it is read here.
    XSync(m_display, xlib::False);
    QMetaObject::invokeMethod(this, &X11WindowCoverage::readEvents, Qt::QueuedConnection);
    return true;
}

void X11WindowCoverage::forget(quintptr windowId)
{
    // The selection goes with the window; asking the server to drop it could name a window that
    // is already gone, which Xlib's default error handler answers by ending the process.
    m_windows.remove(windowId);
}

void X11WindowCoverage::readEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != VisibilityNotify || !m_windows.contains(quintptr(event.xvisibility.window)))
            continue;
        emit coveredChanged(quintptr(event.xvisibility.window), event.xvisibility.state == VisibilityFullyObscured);
    }
}

} // namespace murvane
