#pragma once
// Small steps of the desktop tests, run through command-line tools of the desktop session
// (scripts/desktop-session): xdotool for windows and keys. Each waits for its tool; fine in a test,
// never in the app.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

namespace murvane::test {

// Why the session cannot run a desktop test (no display, no session bus, no xdotool); empty when it
// can.
QString desktopSessionProblem();

// Runs a command to its end and returns what it printed, trimmed; none when it could not start,
// timed out or exited with an error. An empty `environment` means the test's own.
std::optional<QString> runCommand(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = {}, int timeoutMs = 10000);

// Terminates a process, kills it when it lingers, and waits for it.
void stopProcess(QProcess &process);

// The X window id (decimal, as xdotool prints it) of the active window; empty when none.
QString activeWindow();
// Activates a window and waits until the window manager reports it active.
bool activateWindow(const QString &window, int timeoutMs = 5000);
// Types into the active window, one key every `delayMs`.
bool typeText(const QString &text, int delayMs = 10);

} // namespace murvane::test
