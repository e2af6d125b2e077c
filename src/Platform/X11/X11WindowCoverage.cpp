#include "Platform/X11/X11WindowCoverage.h"

#include "Platform/X11/X11ErrorTrap.h"
#include "Platform/X11/X11Property.h"

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace murvane {

namespace {

using namespace std::chrono_literals;

// Long enough to take a dragged window's moves together, short enough to seem at once.
constexpr auto judgeDelay = 100ms;

// The window's top-level ancestor (the root's child that holds it: a window manager's frame, or
// the window itself); none when it is gone.
std::optional<Window> topLevelOf(Display *display, Window window)
{
    for (;;) {
        Window root = xlib::None;
        Window parent = xlib::None;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root || parent == xlib::None)
            return window;
        window = parent;
    }
}

// Whether a compositing manager runs: it owns _NET_WM_CM_S<screen> (EWMH).
bool isComposited(Display *display)
{
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.constData(), xlib::False)) != xlib::None;
}

// What of the screen a mapped window hides: its outline (its shape where it has one), less the
// shadow a client draws around itself (_GTK_FRAME_EXTENTS). Empty for a window that hides nothing:
// unmapped, input-only, or made translucent (_NET_WM_WINDOW_OPACITY below full) where a compositing
// manager draws it so.
void addOpaqueArea(Display *display, Window window, bool composited, Region area)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable
        || attributes.c_class == InputOnly)
        return;
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", xlib::True);
    if (const auto value = x11PropertyValues(display, window, opacity, XA_CARDINAL, 1);
        composited && value && value->front() < 0xffffffffUL)
        return;
    const int originX = attributes.x + attributes.border_width;
    const int originY = attributes.y + attributes.border_width;

    Region own = XCreateRegion();
    int boundingShaped = 0;
    int clipShaped = 0;
    int x = 0, y = 0, clipX = 0, clipY = 0;
    unsigned int width = 0, height = 0, clipWidth = 0, clipHeight = 0;
    int eventBase = 0, errorBase = 0;
    if (XShapeQueryExtension(display, &eventBase, &errorBase)
        && XShapeQueryExtents(display, window, &boundingShaped, &x, &y, &width, &height, &clipShaped, &clipX, &clipY,
                              &clipWidth, &clipHeight)
        && boundingShaped) {
        int count = 0;
        int ordering = 0;
        if (XRectangle *rectangles = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering)) {
            for (int i = 0; i < count; ++i) {
                XRectangle moved = rectangles[i];
                moved.x = short(moved.x + originX);
                moved.y = short(moved.y + originY);
                XUnionRectWithRegion(&moved, own, own);
            }
            XFree(rectangles);
        }
    } else {
        const int border = attributes.border_width;
        XRectangle outline{short(attributes.x), short(attributes.y), (unsigned short)(attributes.width + 2 * border),
                           (unsigned short)(attributes.height + 2 * border)};
        const Atom frameExtents = XInternAtom(display, "_GTK_FRAME_EXTENTS", xlib::True);
        if (const auto insets = x11PropertyValues(display, window, frameExtents, XA_CARDINAL, 4)) {
            // left, right, top, bottom
            const auto left = long((*insets)[0]), right = long((*insets)[1]);
            const auto top = long((*insets)[2]), bottom = long((*insets)[3]);
            outline.x = short(outline.x + left);
            outline.y = short(outline.y + top);
            outline.width = (unsigned short)std::max(0L, long(outline.width) - left - right);
            outline.height = (unsigned short)std::max(0L, long(outline.height) - top - bottom);
        }
        XUnionRectWithRegion(&outline, own, own);
    }
    XUnionRegion(area, own, area);
    XDestroyRegion(own);
}

} // namespace

X11WindowCoverage::X11WindowCoverage(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    m_judgeSoon.setSingleShot(true);
    m_judgeSoon.setInterval(judgeDelay);
    connect(&m_judgeSoon, &QTimer::timeout, this, &X11WindowCoverage::judgeStacking);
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
    m_windows.insert(windowId, m_windows.value(windowId));
    selectDesktopChanges(true);
    // Judged afresh from the stacking as it is then; what changes meanwhile starts it again.
    m_judgeSoon.start();
    return true;
}

void X11WindowCoverage::forget(quintptr windowId)
{
    m_windows.remove(windowId);
    if (m_windows.isEmpty()) {
        selectDesktopChanges(false);
        m_judgeSoon.stop();
    }
}

void X11WindowCoverage::selectDesktopChanges(bool select)
{
    if (!m_display || m_desktopSelected == select)
        return;
    m_desktopSelected = select;
    // Every top-level window's map, unmap, move, resize and restacking (the root's children are the
    // window manager's frames and the windows it does not manage).
    XSelectInput(m_display, DefaultRootWindow(m_display), select ? SubstructureNotifyMask : NoEventMask);
    // Selected before anything another connection does next (a window mapped over ours) reaches
    // the server; what the round trip read is not seen by the socket notifier, so it is read here.
    XSync(m_display, xlib::False);
    QMetaObject::invokeMethod(this, &X11WindowCoverage::readEvents, Qt::QueuedConnection);
}

void X11WindowCoverage::readEvents()
{
    bool desktopChanged = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // A window made but not yet mapped hides nothing.
        desktopChanged = desktopChanged || event.type != CreateNotify;
    }
    if (desktopChanged && !m_windows.isEmpty() && !m_judgeSoon.isActive())
        m_judgeSoon.start();
}

void X11WindowCoverage::judgeStacking()
{
    // Reported after all are judged: a receiver may forget a window meanwhile.
    const QList<quintptr> windows = m_windows.keys();
    QList<bool> covered;
    for (const quintptr window : windows)
        covered.append(coveredByWindowsAbove(window));
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const auto found = m_windows.find(windows[i]);
        if (found == m_windows.end() || *found == covered[i])
            continue;
        *found = covered[i];
        emit coveredChanged(windows[i], covered[i]);
    }
}

bool X11WindowCoverage::coveredByWindowsAbove(quintptr windowId)
{
    Display *display = m_display;
    const Window window = Window(windowId);
    const Window root = DefaultRootWindow(display);
    X11ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    int x = 0;
    int y = 0;
    Window child = xlib::None;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return false;
    const std::optional<Window> topLevel = topLevelOf(display, window);
    Window rootReturn = xlib::None;
    Window parent = xlib::None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!topLevel || !XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return false;
    // Bottom to top: what comes after ours is above it.
    unsigned int index = 0;
    while (index < count && children[index] != *topLevel)
        ++index;
    const bool composited = isComposited(display);
    Region above = XCreateRegion();
    for (unsigned int i = index + 1; i < count; ++i)
        addOpaqueArea(display, children[i], composited, above);
    if (children)
        XFree(children);
    // Only what lies on the screen can be seen: the window's part beyond its edges needs no cover.
    Region seen = XCreateRegion();
    XRectangle ours{short(x), short(y), (unsigned short)attributes.width, (unsigned short)attributes.height};
    XUnionRectWithRegion(&ours, seen, seen);
    Region screen = XCreateRegion();
    XRectangle whole{0, 0, (unsigned short)DisplayWidth(display, DefaultScreen(display)),
                     (unsigned short)DisplayHeight(display, DefaultScreen(display))};
    XUnionRectWithRegion(&whole, screen, screen);
    XIntersectRegion(seen, screen, seen);
    // Covered: nothing of what can be seen is left once the windows above are taken away.
    XSubtractRegion(seen, above, seen);
    const bool covered = index < count && XEmptyRegion(seen);
    XDestroyRegion(screen);
    XDestroyRegion(seen);
    XDestroyRegion(above);
    return covered;
}

} // namespace murvane
