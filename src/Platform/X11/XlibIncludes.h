#pragma once
// Xlib and the X extensions our X11 code uses, in one place. Xlib defines macros under names that
// Qt's headers use too (Bool, Status, None, KeyPress, CursorShape …); they are undefined here, so
// Qt's headers may come before or after this one. None, True and False come back as constants in
// murvane::xlib. Add any further X header here: read after the #undefs, it would miss Bool and Status.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

static_assert(None == 0L && True == 1 && False == 0, "murvane::xlib restates these values");

#undef Always
#undef Bool
#undef CursorShape
#undef Expose
#undef False
#undef FocusIn
#undef FocusOut
#undef FontChange
#undef KeyPress
#undef KeyRelease
#undef None
#undef Status
#undef True
#undef Unsorted

namespace murvane::xlib {

inline constexpr XID None = 0L;
inline constexpr int True = 1;
inline constexpr int False = 0;

} // namespace murvane::xlib
