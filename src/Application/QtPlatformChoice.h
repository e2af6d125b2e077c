#pragma once
// The Qt platform the app runs on. In a Wayland session that is always XWayland ("xcb"), whatever
// the machine has installed: a Wayland client can neither place a window nor keep it above the
// others, and a compositor may hand a new window the keyboard focus, while the overlay must sit at
// the bottom centre above every window and never take the focus. The tray's StatusNotifierItem
// works the same on either platform. Any other explicit choice (offscreen, xcb) is kept. Outside
// a Wayland session the app needs an X display named by DISPLAY.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace murvane {

// Qt's own documented command-line options (QGuiApplication's, QApplication's and the X11
// platform's), as Qt reads them: with one dash or two, most followed by a value.
namespace QtOptions {
// How many arguments Qt's option at argv[index] spans (1, or 2 with its value); 0 when it is none
// of Qt's, or its value is missing.
int span(int argc, char **argv, int index);
// The value of Qt's option `name` ("-display") among the arguments, the last given winning.
std::optional<QByteArray> value(int argc, char **argv, QByteArrayView name);
} // namespace QtOptions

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
