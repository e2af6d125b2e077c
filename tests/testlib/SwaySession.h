#pragma once
// A Wayland session of the test's own under sway, a compositor whose keyboard focus follows the
// pointer, with XWayland for X11 programs. sway draws into a window of an X server of its own
// (so no window manager of the test desktop takes its keys, Alt+Tab among them): keys and the
// pointer posted there reach sway as a user's would. sway refuses to run as root: run as root,
// it runs as the system user `swayUser` (created when missing) with a runtime folder of its own,
// and lets root's programs onto its XWayland. Stops what it started, by pid.

#include "testlib/PrivateXServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace murvane::test {

class SwaySession final {
public:
    static constexpr char swayUser[] = "murvane-sway";

    SwaySession() = default;
    ~SwaySession();
    SwaySession(const SwaySession &) = delete;
    SwaySession &operator=(const SwaySession &) = delete;

    // `config`: lines added to sway's configuration. The error says why it did not start.
    std::optional<QString> start(const QString &config = {});

    // The X server sway's window is on, where keys and the pointer are posted (":N").
    QString hostDisplay() const;
    // XWayland's display, ":N".
    QString xwaylandDisplay() const { return m_xwaylandDisplay; }
    // What a program of this session is started with: Wayland's socket (a full path),
    // XWayland's display, the session type, and no Qt platform of the test's.
    QProcessEnvironment environment() const;
    // A command of the sway session's, run by sway itself (`swaymsg` as a sway client would).
    bool command(const QString &command) const;
    QString log() const;

private:
    std::unique_ptr<PrivateXServer> m_host;
    std::unique_ptr<QTemporaryDir> m_runtime;
    QProcess m_sway;
    QString m_waylandSocket;
    QString m_xwaylandDisplay;
    QString m_ipcSocket;
};

} // namespace murvane::test
