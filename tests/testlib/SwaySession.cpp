/*
 * Runs sway as the test's own Wayland compositor, drawing into a PrivateXServer window, and
 * reports where its clients should connect. start checks for the tools it needs, picks an account
 * (the caller's, or swayUser under root), and makes a runtime folder owned by that account. It
 * then writes a configuration whose last command writes XWayland's display, the Wayland socket and
 * the IPC socket to a "ready" file, and waits for that file. environment and command then hand
 * these values to programs and to swaymsg. The destructor takes things down in the reverse order.
 */
#include "testlib/SwaySession.h"

#include "testlib/DesktopCommands.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace murvane::test {

namespace {

// The uid and gid that sway runs as and that own its runtime folder.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

std::optional<Account> accountNamed(const char *name)
{
    const passwd *entry = ::getpwnam(name);
    // Empty when no passwd entry has that name.
    return entry ? std::optional(Account{entry->pw_uid, entry->pw_gid}) : std::nullopt;
}

} // namespace

SwaySession::~SwaySession()
{
    // Sway stops before its runtime folder is removed and before the X server it draws into goes
    // away.
    stopProcess(m_sway);
    m_runtime.reset();
    m_host.reset();
}

QString SwaySession::hostDisplay() const
{
    // Empty before start has made the X server.
    return m_host ? QString::fromLatin1(m_host->displayName()) : QString();
}

std::optional<QString> SwaySession::start(const QString &config)
{
    // A missing tool fails at once with a message, before anything is started.
    for (const QString &tool : {QStringLiteral("sway"), QStringLiteral("Xwayland"), QStringLiteral("xhost"),
                                QStringLiteral("setpriv")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + QStringLiteral(" is not installed (scripts/install-deps)");
    }
    const bool asRoot = ::geteuid() == 0;
    // Only root needs swayUser; any other caller runs sway under its own ids.
    std::optional<Account> account = asRoot ? accountNamed(swayUser) : Account{::getuid(), ::getgid()};
    if (!account) {
        // A system user without a home or a login, for sway alone. Another test may add it at the same time.
        (void)runCommand(QStringLiteral("useradd"), {"--system", "--user-group", "--no-create-home", "--home-dir",
                                                     "/nonexistent", "--shell", "/usr/sbin/nologin", swayUser});
        // The lookup is repeated whether or not useradd succeeded, because another test may have
        // added the user in the meantime.
        account = accountNamed(swayUser);
        if (!account)
            return QStringLiteral("could not add the user %1 to run sway as").arg(swayUser);
    }

    m_host = std::make_unique<PrivateXServer>(QStringLiteral("1280x800x24"));
    if (!m_host->isRunning())
        return m_host->error();
    // Its own runtime folder: the test's is closed to another user.
    m_runtime = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("murvane-sway-XXXXXX")));
    // chown hands the folder to sway's account. For a non-root caller the ids are its own, so the
    // owner does not change.
    if (!m_runtime->isValid() || ::chown(QFile::encodeName(m_runtime->path()).constData(), account->uid, account->gid) != 0)
        return QStringLiteral("could not make sway's runtime folder");
    const QString runtime = m_runtime->path();
    const QString ready = QDir(runtime).filePath(QStringLiteral("ready"));
    // XWayland lets in its own user only; the test's programs run as root.
    const QString letIn = asRoot ? QStringLiteral("xhost +si:localuser:root >/dev/null && ") : QString();
    QFile file(QDir(runtime).filePath(QStringLiteral("config")));
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("could not write sway's configuration");
    // "xwayland force" starts XWayland right away rather than on a first X client. The exec line
    // runs once sway is up and writes three space-separated words to `ready`, after xhost has let
    // root in when running as root.
    file.write(QStringLiteral("xwayland force\n"
                              "bindsym Mod1+Tab focus next\n"
                              "%1\n"
                              "exec sh -c '%2echo \"$DISPLAY $WAYLAND_DISPLAY $SWAYSOCK\" > %3'\n")
                   .arg(config, letIn, ready)
                   .toUtf8());
    file.close();
    // ReadOther lets swayUser read a configuration that root owns.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    // The environment starts empty, so only PATH and the variables set here reach sway.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), runtime);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DISPLAY"), hostDisplay());
    // These make wlroots draw into one window of the host X server, with software rendering.
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_X11_OUTPUTS"), QStringLiteral("1"));
    m_sway.setProcessEnvironment(environment);
    m_sway.setStandardInputFile(QProcess::nullDevice());
    m_sway.setStandardOutputFile(QDir(runtime).filePath(QStringLiteral("sway.log")));
    m_sway.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList sway{QStringLiteral("sway"), QStringLiteral("-c"), file.fileName()};
    // setpriv drops to the sway account and clears supplementary groups before running sway.
    if (asRoot) {
        m_sway.setProgram(QStringLiteral("setpriv"));
        m_sway.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(account->uid),
                                        QStringLiteral("--regid=%1").arg(account->gid), QStringLiteral("--clear-groups")}
                            + sway);
    } else {
        m_sway.setProgram(sway.first());
        m_sway.setArguments(sway.mid(1));
    }
    m_sway.start();
    if (!m_sway.waitForStarted(5000))
        return QStringLiteral("sway did not start");

    // Its first command says where it listens, once XWayland lets the test's programs in.
    QStringList where;
    // readAll may catch the file half-written; fewer than three words just means another try on
    // the next poll.
    const bool started = QTest::qWaitFor(
        [&] {
            QFile said(ready);
            if (said.open(QIODevice::ReadOnly))
                where = QString::fromUtf8(said.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Sway exiting also ends the wait, so a crash does not cost the full 30 seconds.
            return where.size() == 3 || m_sway.state() == QProcess::NotRunning;
        },
        30000);
    // The last 2000 characters of sway's log go with the error.
    if (!started || where.size() != 3)
        return QStringLiteral("sway did not offer XWayland:\n") + log().right(2000);
    m_xwaylandDisplay = where.at(0);
    // WAYLAND_DISPLAY is a name relative to sway's runtime folder, so it is joined into a full
    // path that works with the client's own XDG_RUNTIME_DIR.
    m_waylandSocket = QDir(runtime).filePath(where.at(1));
    // The last word still carries the newline from echo.
    m_ipcSocket = where.at(2).trimmed();
    return std::nullopt;
}

QProcessEnvironment SwaySession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("DISPLAY"), m_xwaylandDisplay);
    // Removing QT_QPA_PLATFORM stops a platform set for the test from carrying over to programs
    // started in the session.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

bool SwaySession::command(const QString &command) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SWAYSOCK"), m_ipcSocket);
    // The command succeeds when runCommand returns a value.
    return runCommand(QStringLiteral("swaymsg"), {command}, environment).has_value();
}

QString SwaySession::log() const
{
    // If start never reached the runtime folder, there is no log to read.
    if (!m_runtime)
        return {};
    QFile file(QDir(m_runtime->path()).filePath(QStringLiteral("sway.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace murvane::test
