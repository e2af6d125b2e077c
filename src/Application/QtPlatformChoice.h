#pragma once
// The Qt platform the app runs on. In a Wayland session that is always XWayland ("xcb"), whatever
// the machine has installed: a Wayland client can neither place a window nor keep it above the
// others, and a compositor may hand a new window the keyboard focus, while the overlay must sit at
// the bottom centre above every window and never take the focus. The tray's StatusNotifierItem
// works the same on either platform. Any other explicit choice (offscreen, xcb) is kept. Outside
// a Wayland session the app needs an X display named by DISPLAY.

#include <QByteArray>
#include <QString>

#include <optional>

namespace murvane {

struct QtPlatformChoice {
    // The environment it decides on.
    struct Session {
        QByteArray qpaPlatform;    // a -platform argument, else $QT_QPA_PLATFORM
        QByteArray waylandDisplay; // $WAYLAND_DISPLAY
        QByteArray sessionType;    // $XDG_SESSION_TYPE
        QByteArray display;        // $DISPLAY
    };

    std::optional<QByteArray> platform; // the platform to give Qt; none keeps what there is
    QString problem;                    // why the app cannot start here; empty when it can
    QString note;                       // for the log, when a choice was made
    bool waylandSession = false;        // the windows run on XWayland, under a Wayland compositor

    // The environment, and the -platform among the arguments (which Qt prefers to it).
    static Session currentSession(int argc, char **argv);
    static QtPlatformChoice decide(const Session &session);
};

} // namespace murvane
