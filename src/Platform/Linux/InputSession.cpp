/*
 * Turns session facts into decisions without touching the system, except in probeInputSession,
 * which fills the facts (all but evdevKeyboards). chooseKeySource picks the dictation key's source
 * and its reach. choosePasteRoute picks the paste path for one kind of focused window. pasteReach
 * asks choosePasteRoute about each kind of window the session can focus, so the reach it reports
 * always matches the routes the paster takes.
 */
#include "Platform/Linux/InputSession.h"

#include "Platform/Uinput/UinputPasteKeyPoster.h"
#include "Platform/X11/X11KeySource.h"
#include "Platform/X11/X11PasteKeyPoster.h"

#include <QtGlobal>

namespace murvane {

namespace {

QString keyboards(int count)
{
    // For example, 1 gives "1 keyboard" and 3 gives "3 keyboards".
    return count == 1 ? QStringLiteral("1 keyboard") : QStringLiteral("%1 keyboards").arg(count);
}

} // namespace

KeySourceChoice chooseKeySource(const InputSessionFacts &facts)
{
    using Kind = KeySourceChoice::Kind;
    // Under Wayland, evdev comes before XWayland because it sees keys in every window. A Wayland
    // session with neither evdev nor XInput 2 falls through to the checks below, as does an X11
    // session without XInput 2.
    if (facts.waylandSession) {
        if (facts.evdevKeyboards > 0)
            return {Kind::evdev, KeyReach::everywhere,
                    QStringLiteral("Wayland session, where X11 sees keys only in X11 windows; %1 under /dev/input")
                        .arg(keyboards(facts.evdevKeyboards))};
        if (facts.xinput2)
            return {Kind::x11, KeyReach::x11Windows,
                    QStringLiteral("Wayland session without a readable keyboard under /dev/input (join the input "
                                   "group): keys are seen only in X11 windows")};
    } else if (facts.xinput2) {
        return {Kind::x11, KeyReach::everywhere, QStringLiteral("X11 session on DISPLAY=%1").arg(facts.display)};
    }

    // x11Problem is only filled when DISPLAY is set, so an empty display gets its own wording.
    const QString noX11 = facts.display.isEmpty() ? QStringLiteral("no X display")
                                                  : QStringLiteral("X11 unusable: %1").arg(facts.x11Problem);
    if (facts.evdevKeyboards > 0)
        return {Kind::evdev, KeyReach::everywhere,
                QStringLiteral("%1; %2 under /dev/input").arg(noX11, keyboards(facts.evdevKeyboards))};
    // The kind stays evdev even when nothing can be watched; the nowhere reach is what reports the
    // failure.
    return {Kind::evdev, KeyReach::nowhere,
            QStringLiteral("%1, and no readable keyboard under /dev/input (join the input group): the dictation key "
                           "cannot be watched")
                .arg(noX11)};
}

// XTest is used when X11 can see the focused window and the display offers XTest. Otherwise uinput
// is used if it is writable, and otherwise none. The reason says why XTest was passed over. For
// example, a Wayland session with a Wayland window focused and no writable uinput gives none, with
// "the focused window is a Wayland window and /dev/uinput is not writable".
PasteRoute choosePasteRoute(const InputSessionFacts &facts, FocusedWindowKind focused)
{
    // X11 sees the focused window only in its own session or when XWayland holds it.
    const bool x11Window =
        facts.x11Session() || (facts.waylandSession && !facts.display.isEmpty() && focused == FocusedWindowKind::x11);
    QString why;
    if (x11Window) {
        if (facts.xTest) {
            return {PastePath::xTest,
                    facts.waylandSession
                        ? QStringLiteral("the focused window is an X11 window (XWayland on DISPLAY=%1)").arg(facts.display)
                        : QStringLiteral("X11 session on DISPLAY=%1").arg(facts.display)};
        }
        why = QStringLiteral("the X display has no XTest");
    } else if (facts.waylandSession) {
        why = QStringLiteral("the focused window is a Wayland window");
    } else {
        why = QStringLiteral("no X display");
    }
    // uinput is chosen with no check of the window kind: a uinput keyboard reaches Wayland and X11
    // windows alike.
    if (facts.uinputWritable)
        return {PastePath::uinput, why};
    return {PastePath::none, why + QStringLiteral(" and /dev/uinput is not writable")};
}

KeyReach pasteReach(const InputSessionFacts &facts)
{
    const auto reaches = [&facts](FocusedWindowKind kind) { return choosePasteRoute(facts, kind).path != PastePath::none; };
    // With XWayland present, a route to a Wayland window can only be uinput, which reaches X11
    // windows too, so that case means everywhere. Failing it, only X11 windows may still be
    // reached through XTest.
    if (facts.waylandSession && !facts.display.isEmpty()) {
        if (reaches(FocusedWindowKind::wayland))
            return KeyReach::everywhere;
        return reaches(FocusedWindowKind::x11) ? KeyReach::x11Windows : KeyReach::nowhere;
    }
    // Without XWayland in a Wayland session, one kind stands for every window. A session with no
    // display at all is treated as wayland, which makes choosePasteRoute answer "no X display".
    const FocusedWindowKind every = facts.x11Session() ? FocusedWindowKind::x11 : FocusedWindowKind::wayland;
    return reaches(every) ? KeyReach::everywhere : KeyReach::nowhere;
}

InputSessionFacts probeInputSession()
{
    InputSessionFacts facts;
    facts.display = qEnvironmentVariable("DISPLAY");
    // Either variable is enough to treat the session as Wayland.
    facts.waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    // The X display is probed only when DISPLAY is set; otherwise xinput2 and xTest stay false and
    // x11Problem stays empty.
    if (!facts.display.isEmpty()) {
        facts.xinput2 = X11KeySource::probe({}, &facts.x11Problem);
        facts.xTest = X11PasteKeyPoster::displayOffersXTest();
    }
    facts.uinputWritable = UinputPasteKeyPoster::isWritable();
    return facts;
}

} // namespace murvane
