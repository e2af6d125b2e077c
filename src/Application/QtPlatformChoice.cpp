#include "Application/QtPlatformChoice.h"

#include <QtGlobal>

namespace murvane {

QtPlatformChoice::Session QtPlatformChoice::currentSession(int argc, char **argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" || argument == "--platform")
            platform = argv[i + 1];
    }
    return {platform, qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY")};
}

QtPlatformChoice QtPlatformChoice::decide(const Session &session)
{
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    // An explicit platform other than Wayland's is a deliberate choice (tests run offscreen).
    const bool asksForWayland = session.qpaPlatform.isEmpty() || session.qpaPlatform.contains("wayland");
    if (!wayland) {
        // Qt would abort on a display it cannot name; an explicit other platform needs none.
        const bool needsX = session.qpaPlatform.isEmpty() || session.qpaPlatform.startsWith("xcb");
        if (needsX && session.display.isEmpty())
            return {{}, QStringLiteral("Murvane needs a graphical session, and DISPLAY is not set."), {}};
        return {};
    }
    if (!asksForWayland)
        return {{}, {}, {}, session.qpaPlatform.startsWith("xcb")};
    if (session.display.isEmpty()) {
        return {QByteArray("xcb"),
                QStringLiteral("Murvane runs on XWayland in a Wayland session, and DISPLAY is not set: start it in a "
                               "session that offers XWayland (GNOME and KDE Plasma do)."),
                {}};
    }
    return {QByteArray("xcb"), {},
            QStringLiteral("Wayland session: the windows run on XWayland (DISPLAY=%1), where the overlay stays where "
                           "it is put, above the other windows, without taking the focus")
                .arg(QString::fromLocal8Bit(session.display)),
            true};
}

} // namespace murvane
