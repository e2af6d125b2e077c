#pragma once
// While one lives, X errors on its connection are ignored rather than ending the process (Xlib's
// default handler): windows of other clients can vanish between two requests.

#include "Platform/X11/XlibIncludes.h"

namespace murvane {

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display *display)
        : m_display(display)
    {
        XSync(m_display, xlib::False);
        m_previous = XSetErrorHandler(&ignore);
    }
    ~X11ErrorTrap()
    {
        XSync(m_display, xlib::False);
        XSetErrorHandler(m_previous);
    }
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

private:
    static int ignore(Display *, XErrorEvent *) { return 0; }

    Display *m_display;
    int (*m_previous)(Display *, XErrorEvent *) = nullptr;
};

} // namespace murvane
