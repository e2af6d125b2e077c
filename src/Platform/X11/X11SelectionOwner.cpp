/*
 * Opens an Xlib connection of its own, interns the manager selection name for the default screen,
 * and answers whether anyone owns it. watchOwner subscribes to XFIXES owner notices on the root
 * window and reads them when the connection's socket turns readable, calling the stored callback
 * once per batch that holds a selection notice. stopWatching unsubscribes but keeps the notifier,
 * so a later watchOwner reuses it.
 */
#include "Platform/X11/X11SelectionOwner.h"

#include "Platform/X11/XlibIncludes.h"

#include <QSocketNotifier>

namespace murvane {

X11SelectionOwner::X11SelectionOwner(const QByteArray &prefix, const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    // An empty name passes null, so Xlib uses $DISPLAY; on failure m_display stays null and every
    // method returns early.
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display)
        return;
    // For example, a prefix "_NET_WM_CM_S" on screen 0 names "_NET_WM_CM_S0"; the atom is created
    // if it does not exist yet.
    const QByteArray selection = prefix + QByteArray::number(DefaultScreen(m_display));
    m_selection = XInternAtom(m_display, selection.constData(), xlib::False);
}

X11SelectionOwner::~X11SelectionOwner()
{
    // The notifier watches the display's socket, so it goes before the display is closed.
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11SelectionOwner::isOwned() const
{
    if (!m_display)
        return false;
    const bool owned = XGetSelectionOwner(m_display, m_selection) != xlib::None;
    // The round trip may have queued a notice that the socket will not announce again.
    if (m_changed && XPending(m_display) > 0)
        QMetaObject::invokeMethod(m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
    return owned;
}

bool X11SelectionOwner::watchOwner(std::function<void()> changed)
{
    if (!m_display)
        return false;
    // The XFIXES event base is asked for once and cached; -1 means not yet known.
    if (m_fixesEventBase < 0) {
        int eventBase = 0;
        int errorBase = 0;
        int major = 5;
        int minor = 0;
        if (!XFixesQueryExtension(m_display, &eventBase, &errorBase) || !XFixesQueryVersion(m_display, &major, &minor))
            return false;
        m_fixesEventBase = eventBase;
    }
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    }
    // Notices are selected only when not yet watching; a second watchOwner just replaces the
    // callback.
    if (!m_changed)
        selectNotices(true);
    m_changed = std::move(changed);
    m_notifier->setEnabled(true);
    return true;
}

void X11SelectionOwner::stopWatching()
{
    if (!m_changed)
        return;
    m_changed = nullptr;
    selectNotices(false);
    // Kept, disabled: this may run inside the notifier's own signal.
    m_notifier->setEnabled(false);
}

void X11SelectionOwner::selectNotices(bool on)
{
    const unsigned long mask = on ? XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                        | XFixesSelectionClientCloseNotifyMask
                                  : 0;
    XFixesSelectSelectionInput(m_display, DefaultRootWindow(m_display), m_selection, mask);
    XFlush(m_display);
}

void X11SelectionOwner::readEvents() const
{
    bool changed = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Every pending event is drained even after a match, so one burst of notices gives one
        // callback.
        if (event.type == m_fixesEventBase + XFixesSelectionNotify)
            changed = true;
    }
    if (changed && m_changed)
        m_changed();
}

} // namespace murvane
