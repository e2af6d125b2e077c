#include "Platform/X11/X11ActiveWindow.h"

#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XlibIncludes.h"
#include "Support/Log.h"

#include <QSocketNotifier>

namespace murvane {

namespace {

// The same process under another window is the same application; without a pid the class has to do.
bool sameApplication(const RunningApplication &a, const RunningApplication &b)
{
    if (a.pid > 0 || b.pid > 0)
        return a.pid == b.pid;
    return a.identifier == b.identifier && a.name == b.name;
}

} // namespace

X11ActiveWindow::X11ActiveWindow(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
}

X11ActiveWindow::~X11ActiveWindow()
{
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

std::optional<RunningApplication> X11ActiveWindow::frontmostApplication()
{
    const auto window = X11WindowQuery::activeWindow(m_display);
    std::optional<RunningApplication> app;
    if (window)
        app = X11WindowQuery::application(m_display, *window);
    // These round trips may have queued events that the socket will not announce again.
    if (m_notifier)
        QMetaObject::invokeMethod(m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
    return app;
}

std::optional<QRect> X11ActiveWindow::focusedWindowGeometry()
{
    if (!m_display)
        return std::nullopt;
    const auto window = X11WindowQuery::focusedClientWindow(m_display);
    const std::optional<QRect> geometry = window ? X11WindowQuery::geometry(m_display, *window) : std::nullopt;
    if (m_notifier)
        QMetaObject::invokeMethod(m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
    return geometry;
}

bool X11ActiveWindow::startActivationNotices(ActivationHandler handler)
{
    if (!m_display)
        return false;
    m_handler = std::move(handler);
    if (m_notifier)
        return true;
    const Atom supported = XInternAtom(m_display, "_NET_SUPPORTED", xlib::True);
    m_activeWindowAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", xlib::True);
    if (supported == xlib::None || m_activeWindowAtom == xlib::None) {
        Log::paste().notice(QStringLiteral("no EWMH window manager: application switches cannot be seen"));
        return false;
    }
    XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
    XFlush(m_display);
    m_lastActive = frontmostApplication();
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    // Our own requests may already have pulled events into Xlib's queue.
    readEvents();
    return true;
}

void X11ActiveWindow::readEvents()
{
    // Reading the new window's properties can queue further events without waking the notifier.
    for (;;) {
        bool changed = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == m_activeWindowAtom)
                changed = true;
        }
        if (!changed)
            return;
        activeWindowChanged();
    }
}

void X11ActiveWindow::activeWindowChanged()
{
    const std::optional<RunningApplication> active = frontmostApplication();
    // Focus passing to no window at all is not an application becoming active.
    if (!active)
        return;
    const bool switched = !m_lastActive || !sameApplication(*m_lastActive, *active);
    m_lastActive = active;
    if (switched && m_handler)
        m_handler(*active);
}

} // namespace murvane
