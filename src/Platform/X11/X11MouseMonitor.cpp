/*
 * Watches raw XInput2 button presses on the root window over an Xlib connection of its own, and
 * calls a callback once per batch of events holding a left, middle or right press. The constructor
 * opens the display; start checks for XInput 2.2, selects raw presses from all master devices and
 * hooks a socket notifier to readEvents, which drains the queue. The destructor drops the notifier
 * before closing the display it watches.
 */
#include "Platform/X11/X11MouseMonitor.h"

#include "Platform/X11/XlibIncludes.h"
#include "Support/Log.h"

#include <QSocketNotifier>

namespace murvane {

X11MouseMonitor::X11MouseMonitor(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    // An empty name passes null, so Xlib uses $DISPLAY; a failed open leaves m_display null and
    // start returns false.
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
}

X11MouseMonitor::~X11MouseMonitor()
{
    // The notifier stops watching the socket before the connection is closed.
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11MouseMonitor::start(std::function<void()> onPress)
{
    if (!m_display)
        return false;
    // The callback is replaced on every call; a second start keeps the existing selection and
    // notifier.
    m_onPress = std::move(onPress);
    if (m_notifier)
        return true;

    int event = 0, error = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error)) {
        Log::paste().notice(QStringLiteral("no XInput extension: mouse clicks cannot be seen"));
        return false;
    }
    // 2.2: raw events reach the root window whatever holds a grab.
    int major = 2, minor = 2;
    if (XIQueryVersion(m_display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
        Log::paste().notice(QStringLiteral("XInput older than 2.2: mouse clicks cannot be seen"));
        return false;
    }

    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawButtonPress);
    XIEventMask eventMask{};
    eventMask.deviceid = XIAllMasterDevices;
    eventMask.mask_len = sizeof(mask);
    eventMask.mask = mask;
    XISelectEvents(m_display, DefaultRootWindow(m_display), &eventMask, 1);
    XFlush(m_display);

    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    // Events Xlib already queued during setup raise no socket activity, so they are drained now.
    readEvents();
    return true;
}

void X11MouseMonitor::readEvents()
{
    bool pressed = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        // Events of other kinds, or whose data cannot be fetched, are skipped.
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
            continue;
        if (cookie->evtype == XI_RawButtonPress) {
            const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
            if (raw->detail >= 1 && raw->detail <= 3)
                pressed = true;
        }
        XFreeEventData(m_display, cookie);
    }
    // Several presses read in one drain give a single call.
    if (pressed && m_onPress)
        m_onPress();
}

} // namespace murvane
