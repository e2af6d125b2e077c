/*
 * Wraps xdotool and other command-line programs in blocking QProcess runs for the desktop tests.
 * runCommand is the single place where a program is started. The window and typing helpers build
 * on it and turn any failure into an empty or false result.
 */
#include "testlib/DesktopCommands.h"

#include <QProcess>
#include <QTest>

namespace murvane::test {

namespace {

const QString xdotool = QStringLiteral("xdotool");

} // namespace

QString desktopSessionProblem()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("needs an X display and a session bus: run under "
                              "scripts/desktop-session");
    if (!runCommand(xdotool, {QStringLiteral("version")}))
        return QStringLiteral("xdotool is not installed (scripts/install-deps)");
    return {};
}

std::optional<QString> runCommand(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    // Standard input comes from the null device, so a program that reads input sees end of file at
    // once instead of waiting on the test.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A program that fails to start also lands here, because waitForFinished returns false;
    // stopProcess then finds it not running.
    if (!process.waitForFinished(timeoutMs)) {
        stopProcess(process);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // The process gets three seconds to exit after the terminate request, then is killed and given
    // three more.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString activeWindow()
{
    return runCommand(xdotool, {QStringLiteral("getactivewindow")}).value_or(QString());
}

bool activateWindow(const QString &window, int timeoutMs)
{
    // --sync returns once the window is mapped and asked to activate; the window manager may still
    // be handing focus over, so the active window is what decides.
    runCommand(xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    return QTest::qWaitFor([&] { return activeWindow() == window; }, timeoutMs);
}

bool typeText(const QString &text, int delayMs)
{
    // The budget grows with the text: 10 s plus twice the key delay per character, so 100
    // characters at 10 ms allow 12 s.
    const int timeoutMs = 10000 + int(text.size()) * delayMs * 2;
    return runCommand(
        xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text}, {}, timeoutMs)
        .has_value();
}

} // namespace murvane::test
