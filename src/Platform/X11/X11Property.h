#pragma once
// Reading a window's format-32 property (CARDINAL, WINDOW) over an Xlib connection.

#include "Platform/X11/XlibIncludes.h"

#include <optional>
#include <vector>

namespace murvane {

// The first `count` values of the property, of type `type`; none when the window lacks it (or
// the atom is None), holds another type or fewer values.
inline std::optional<std::vector<unsigned long>> x11PropertyValues(Display *display, Window window, Atom property,
                                                                   Atom type, unsigned long count)
{
    if (property == xlib::None)
        return std::nullopt;
    Atom actualType = xlib::None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::optional<std::vector<unsigned long>> values;
    // Format-32 properties come back as longs, whatever the server's word size, sign-extended.
    if (XGetWindowProperty(display, window, property, 0, long(count), xlib::False, type, &actualType, &format, &items,
                           &remaining, &data)
            == Success
        && data && actualType == type && format == 32 && items == count) {
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        values.emplace();
        for (unsigned long i = 0; i < count; ++i)
            values->push_back(longs[i] & 0xffffffffUL);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace murvane
