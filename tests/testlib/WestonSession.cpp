/*
 * Runs a nested weston compositor inside a window on the test's X display and finds out which
 * display its XWayland server took. start() must succeed first, since it fills the socket name,
 * log path and XWayland display that environment() and log() then read. The destructor stops the
 * weston process and deletes the log file.
 */
#include "testlib/WestonSession.h"

#include "testlib/DesktopCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace murvane::test {

WestonSession::~WestonSession()
{
    // An empty m_logPath means start() returned before choosing a path, so there is no log to
    // remove.
    stopProcess(m_weston);
    if (!m_logPath.isEmpty())
        QFile::remove(m_logPath);
}

std::optional<QString> WestonSession::start()
{
    // Both binaries are checked up front, so a missing one gives a readable reason rather than a
    // later start failure.
    for (const QString &tool : {QStringLiteral("weston"), QStringLiteral("Xwayland")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + QStringLiteral(" is not installed (scripts/install-deps)");
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs XDG_RUNTIME_DIR and an X display: run under scripts/desktop-session");
    // The pid makes the names unique for each test process: pid 4321 gives socket
    // murvane-weston-4321 and log murvane-weston-4321.log in the runtime directory.
    m_socket = QStringLiteral("murvane-weston-%1").arg(QCoreApplication::applicationPid());
    m_logPath = QDir(runtime).filePath(m_socket + QStringLiteral(".log"));
    // A stale log left by an earlier process with the same pid could match the listening pattern
    // before this weston writes anything.
    QFile::remove(m_logPath);

    m_weston.setProgram(QStringLiteral("weston"));
    m_weston.setArguments({QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--xwayland"),
                           QStringLiteral("--socket=") + m_socket, QStringLiteral("--width=1280"),
                           QStringLiteral("--height=800"), QStringLiteral("--use-pixman"), QStringLiteral("--no-config"),
                           QStringLiteral("--idle-time=0"), QStringLiteral("--log=") + m_logPath});
    m_weston.setStandardInputFile(QProcess::nullDevice());
    m_weston.setStandardOutputFile(QProcess::nullDevice());
    m_weston.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child must not see an outer Wayland socket; DISPLAY stays, because the x11 backend opens
    // its window there.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_weston.setProcessEnvironment(environment);
    m_weston.start();
    if (!m_weston.waitForStarted(5000))
        return QStringLiteral("weston did not start");

    // XWayland's display is the first free one: weston names it in its log.
    static const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    // Polls the log until it names XWayland's display and weston's socket file exists, or until
    // weston exits. After a timeout or an early exit, the check below returns the log's last 2000
    // characters.
    const bool ready = QTest::qWaitFor(
        [&] {
            const QRegularExpressionMatch match = listening.match(log());
            if (match.hasMatch())
                m_xwaylandDisplay = match.captured(1);
            return (!m_xwaylandDisplay.isEmpty() && QFile::exists(QDir(runtime).filePath(m_socket)))
                || m_weston.state() == QProcess::NotRunning;
        },
        20000);
    if (!ready || m_xwaylandDisplay.isEmpty())
        return QStringLiteral("weston did not offer XWayland:\n") + log().right(2000);
    return std::nullopt;
}

QProcessEnvironment WestonSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("DISPLAY"), m_xwaylandDisplay);
    // Without QT_QPA_PLATFORM, a Qt program picks its platform from WAYLAND_DISPLAY and
    // XDG_SESSION_TYPE instead of one forced by the test.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

QString WestonSession::log() const
{
    QFile file(m_logPath);
    // Reads the file anew on each call, so start() can poll it while weston writes. A log that
    // cannot be opened yields an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace murvane::test
