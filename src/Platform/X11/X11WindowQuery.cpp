/*
 * Answers two questions about windows on an X display: which client window keys go to, and which
 * running application owns a window. activeWindow reads the root's _NET_ACTIVE_WINDOW and passes
 * over a window whose WM_HINTS refuse input and that offers no WM_TAKE_FOCUS. focusedClientWindow
 * uses that answer when there is one; otherwise it takes the server's input focus and walks up its
 * parents to the first one with WM_CLASS. application fills the pid from _NET_WM_PID and the names
 * from WM_CLASS. Each public call returns none for a null display and runs its queries under an
 * X11ErrorTrap.
 */
#include "Platform/X11/X11WindowQuery.h"

#include "Platform/X11/X11ErrorTrap.h"
#include "Platform/X11/X11Property.h"

namespace murvane::X11WindowQuery {

namespace {

// The atom is only looked up, never created, and just the first value is read.
std::optional<unsigned long> cardinalProperty(Display *display, Window window, const char *name,
                                              Atom type)
{
    const auto values = x11PropertyValues(display, window, XInternAtom(display, name, xlib::True), type, 1);
    return values ? std::optional(values->front()) : std::nullopt;
}

// Only whether WM_CLASS is set matters here, so the strings Xlib allocated are freed at once.
bool hasClass(Display *display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

// WM_HINTS says the window takes no keyboard input and it offers no WM_TAKE_FOCUS: a panel like our
// overlay, which some window managers make active all the same.
bool refusesInput(Display *display, Window window)
{
    XWMHints *hints = XGetWMHints(display, window);
    if (!hints)
        return false;
    const bool noInput = (hints->flags & InputHint) && !hints->input;
    XFree(hints);
    if (!noInput)
        return false;
    const Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", xlib::True);
    Atom *protocols = nullptr;
    int count = 0;
    bool takesFocus = false;
    // A None atom means no client has interned WM_TAKE_FOCUS, so no window can list it and the
    // window counts as refusing focus.
    if (takeFocus != xlib::None && XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            takesFocus = takesFocus || protocols[i] == takeFocus;
        XFree(protocols);
    }
    return !takesFocus;
}

} // namespace

std::optional<WindowId> activeWindow(_XDisplay *display)
{
    if (!display)
        return std::nullopt;
    X11ErrorTrap trap(display);
    const auto window = cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // Keys never go to a window that takes none: the user is still where they were.
    if (!window || *window == xlib::None || refusesInput(display, *window))
        return std::nullopt;
    return *window;
}

std::optional<WindowId> focusedClientWindow(_XDisplay *display)
{
    if (const auto active = activeWindow(display))
        return active;
    if (!display)
        return std::nullopt;
    X11ErrorTrap trap(display);
    Window focus = xlib::None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // The focus may sit on a child of the client window: walk up to the one carrying WM_CLASS.
    while (focus != xlib::None && focus != PointerRoot && focus != root) {
        if (hasClass(display, focus))
            return focus;
        Window rootReturn = xlib::None;
        Window parent = xlib::None;
        Window *children = nullptr;
        unsigned int count = 0;
        // A failed query, such as for a window that has gone, ends the walk with no answer.
        if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        focus = parent;
    }
    return std::nullopt;
}

std::optional<RunningApplication> application(_XDisplay *display, WindowId window)
{
    if (!display || window == xlib::None)
        return std::nullopt;
    X11ErrorTrap trap(display);
    RunningApplication app;
    bool known = false;
    // Either the pid or WM_CLASS is enough; a field whose property is missing keeps
    // RunningApplication's default.
    if (const auto pid = cardinalProperty(display, window, "_NET_WM_PID", XA_CARDINAL)) {
        app.pid = qint64(*pid);
        known = true;
    }
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        app.identifier = QString::fromLocal8Bit(hint.res_name);
        app.name = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
        known = true;
    }
    if (!known)
        return std::nullopt;
    return app;
}

} // namespace murvane::X11WindowQuery
