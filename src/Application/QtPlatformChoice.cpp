/*
 * Finds the platform Qt will be asked for, reading Qt's own command-line options the way Qt reads
 * them, and decides what to hand Qt. The -platform value comes from the arguments, else from
 * QT_QPA_PLATFORM. currentSession gathers that value and the Wayland and X display variables into
 * a Session. decide turns the Session into a platform to force, a problem that stops the start, or
 * a note for the log. span measures one argument, and value walks argv with it so that an option's
 * value is never read as an option itself.
 */
#include "Application/QtPlatformChoice.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

namespace murvane {

namespace QtOptions {

namespace {

// Options followed by a value.
constexpr std::array<QByteArrayView, 12> withValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet"};
// Options that stand alone.
constexpr std::array<QByteArrayView, 2> alone{"-reverse", "-widgetcount"};
// Options that carry their value after '='.
constexpr std::array<QByteArrayView, 3> joined{"-style=", "-stylesheet=", "-qmljsdebugger="};

QByteArrayView withOneDash(QByteArrayView argument)
{
    // "--platform" becomes "-platform", so both spellings match the single-dash tables; a
    // single-dash argument comes back unchanged.
    return argument.startsWith("--") ? argument.sliced(1) : argument;
}

template <std::size_t N>
bool among(const std::array<QByteArrayView, N> &options, QByteArrayView argument)
{
    return std::find(options.begin(), options.end(), argument) != options.end();
}

} // namespace

// argv[index] is read without a check, so index must be below argc. For example, "-platform xcb"
// gives 2, a trailing "-platform" with no value gives 0, and "-reverse" gives 1.
int span(int argc, char **argv, int index)
{
    const QByteArrayView argument = withOneDash(argv[index]);
    // Exact matches are tried before the "=" prefixes, so a bare "-style" takes the next argument,
    // while "-style=fusion" falls through to the prefix test and spans 1.
    if (among(withValue, argument))
        return index + 1 < argc ? 2 : 0;
    if (among(alone, argument))
        return 1;
    return std::any_of(joined.begin(), joined.end(), [argument](QByteArrayView option) {
               return argument.startsWith(option);
           })
        ? 1
        : 0;
}

std::optional<QByteArray> value(int argc, char **argv, QByteArrayView name)
{
    std::optional<QByteArray> found;
    // Starting at 1 skips the program name.
    for (int i = 1; i < argc; ++i) {
        const int length = span(argc, argv, i);
        // The name is compared after withOneDash, so it must be given with one dash. A later match
        // overwrites `found`, so the last one given wins.
        if (length == 2 && withOneDash(argv[i]) == name)
            found = QByteArray(argv[i + 1]);
        // A span of 2 skips the value as well, and spans of 0 and 1 move on by one. In "-display
        // -platform", the second word is the value of -display and is never taken as an option.
        i += std::max(length, 1) - 1;
    }
    return found;
}

} // namespace QtOptions

QtPlatformChoice::Session QtPlatformChoice::currentSession(int argc, char **argv)
{
    // qgetenv gives an empty array when the variable is unset, and an empty platform counts below
    // as no explicit choice.
    const QByteArray platform = QtOptions::value(argc, argv, "-platform").value_or(qgetenv("QT_QPA_PLATFORM"));
    return {platform, qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY")};
}

QtPlatformChoice QtPlatformChoice::decide(const Session &session)
{
    // Either variable marks a Wayland session, since WAYLAND_DISPLAY alone or XDG_SESSION_TYPE
    // alone is enough.
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    // An explicit platform other than Wayland's is a deliberate choice (tests run offscreen).
    const bool asksForWayland = session.qpaPlatform.isEmpty() || session.qpaPlatform.contains("wayland");
    // Outside Wayland, an empty platform or one starting with "xcb" needs DISPLAY. Without it,
    // only `problem` is set. Otherwise no platform is forced.
    if (!wayland) {
        // Qt would abort on a display it cannot name; an explicit other platform needs none.
        const bool needsX = session.qpaPlatform.isEmpty() || session.qpaPlatform.startsWith("xcb");
        if (needsX && session.display.isEmpty())
            return {{}, QStringLiteral("Murvane needs a graphical session, and DISPLAY is not set."), {}};
        return {};
    }
    // An explicit non-Wayland platform is kept. waylandSession is true only for "xcb…", so
    // "offscreen" gives false.
    if (!asksForWayland)
        return {{}, {}, {}, session.qpaPlatform.startsWith("xcb")};
    // The app still names "xcb" here, but the problem stops the start because XWayland offers no
    // display.
    if (session.display.isEmpty()) {
        return {QByteArray("xcb"),
                QStringLiteral("Murvane runs on XWayland in a Wayland session, and DISPLAY is not set: start it in a "
                               "session that offers XWayland (GNOME and KDE Plasma do)."),
                {}};
    }
    // The ordinary Wayland case: force "xcb", record the note with the display name, and mark the
    // windows as running under a Wayland compositor.
    return {QByteArray("xcb"), {},
            QStringLiteral("Wayland session: the windows run on XWayland (DISPLAY=%1), where the overlay stays where "
                           "it is put, above the other windows, without taking the focus")
                .arg(QString::fromLocal8Bit(session.display)),
            true};
}

} // namespace murvane
