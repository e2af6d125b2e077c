#pragma once
// A Wayland session of the test's own: weston in a window of the test's X display (its x11
// backend), with XWayland for X11 programs. Keys typed on the test's display reach weston's focused
// window, as a user's would. Stops what it started, by pid.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace murvane::test {

class WestonSession final {
public:
    WestonSession() = default;
    ~WestonSession();
    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    // In $XDG_RUNTIME_DIR, on $DISPLAY; the error says why it did not start.
    std::optional<QString> start();

    QString socketName() const { return m_socket; }
    // XWayland's display, ":N".
    QString xwaylandDisplay() const { return m_xwaylandDisplay; }
    // What a program of this session is started with: Wayland's socket, XWayland's display, the
    // session type, and no Qt platform of the test's.
    QProcessEnvironment environment() const;
    // The compositor's own log, for a failing test to show.
    QString log() const;

private:
    QProcess m_weston;
    QString m_logPath;
    QString m_socket;
    QString m_xwaylandDisplay;
};

} // namespace murvane::test
