/*
 * Drives the session's AT-SPI bus launcher through dbus-send. start() reuses a launcher that
 * already owns org.a11y.Bus, or spawns one whose settings stay in memory. It then records
 * IsEnabled and switches it on, and the destructor puts the recorded value back. The static
 * helpers query and set IsEnabled and check for the launcher, while killBus finds the launcher's
 * dbus child through /proc and kills it.
 */
#include "testlib/AccessibilityBusSession.h"

#include "testlib/DesktopCommands.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

namespace murvane::test {

namespace {

std::optional<QString> dbusSend(const QString &destination, const QString &path, const QStringList &call)
{
    // Returns the printed reply text, which callers search for markers such as "boolean true";
    // none when runCommand gives none.
    return runCommand(QStringLiteral("dbus-send"),
        QStringList{
            QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + destination, path}
            + call);
}

std::optional<QString> launcherCall(const QStringList &call)
{
    return dbusSend(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), call);
}

} // namespace

AccessibilityBusSession::~AccessibilityBusSession()
{
    // IsEnabled is restored only when start() managed to read it.
    if (m_enabledBefore)
        setEnabled(*m_enabledBefore);
    stopProcess(m_launcher);
}

bool AccessibilityBusSession::start()
{
    // A launcher that is already running is reused as it is.
    if (!launcherRuns()) {
        // Ours must not write the desktop's settings when IsEnabled is switched.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_launcher.setProcessEnvironment(environment);
        // Its bus daemon and the registry that daemon starts would inherit our output and hold the
        // test runner's pipe open after the test ends.
        m_launcher.setStandardOutputFile(QProcess::nullDevice());
        m_launcher.setStandardErrorFile(QProcess::nullDevice());
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        // Waits up to 5 s for the process to start; a missing binary fails here.
        if (!m_launcher.waitForStarted(5000))
            return fail(QStringLiteral("at-spi2-core is not installed (no at-spi-bus-launcher)"));
        // Starting the process comes before it claims org.a11y.Bus, so this polls for up to 10 s.
        if (!QTest::qWaitFor([] { return launcherRuns(); }, 10000))
            return fail(QStringLiteral("the accessibility bus launcher did not come up"));
    }
    // Reading before switching on is what lets the destructor restore the previous value.
    m_enabledBefore = isEnabled();
    if (!m_enabledBefore)
        return fail(QStringLiteral("the accessibility bus launcher does not tell "
                                   "whether accessibility is on"));
    if (!setEnabled(true))
        return fail(QStringLiteral("the accessibility bus launcher refused to switch accessibility on"));
    return true;
}

bool AccessibilityBusSession::launcherRuns()
{
    // Asks the bus daemon whether org.a11y.Bus has an owner; a missing reply counts as false.
    return dbusSend(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        {QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")})
        .value_or(QString())
        .contains(QLatin1String("boolean true"));
}

std::optional<bool> AccessibilityBusSession::isEnabled()
{
    const QString reply
        = launcherCall({QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:org.a11y.Status"),
                           QStringLiteral("string:IsEnabled")})
              .value_or(QString());
    // Only the reply text is matched, so a failed call or a non-boolean answer gives nullopt.
    if (reply.contains(QLatin1String("boolean true")))
        return true;
    if (reply.contains(QLatin1String("boolean false")))
        return false;
    return std::nullopt;
}

bool AccessibilityBusSession::setEnabled(bool on)
{
    // Success means only that dbus-send produced a reply; the new value is not read back.
    return launcherCall({QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                            QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
                            on ? QStringLiteral("variant:boolean:true") : QStringLiteral("variant:boolean:false")})
        .has_value();
}

bool AccessibilityBusSession::killBus()
{
    const QString reply = dbusSend(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                   {QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                                    QStringLiteral("string:org.a11y.Bus")})
                              .value_or(QString());
    // The launcher's process id is taken from the reply's "uint32 <pid>" text; a missing or
    // unparsable number gives 0 and ends here.
    const qint64 launcher = reply.section(QStringLiteral("uint32 "), 1).trimmed().toLongLong();
    if (launcher <= 0)
        return false;
    // Its child: "<pid> (<name>) <state> <parent pid> ...".
    qint64 bus = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // A command name may contain spaces or parentheses, so the last ')' marks its end.
        // Example: "812 (dbus-daemon) S 800 ..." gives the name dbus-daemon and rest[1] 800, the
        // parent pid.
        const qsizetype nameEnd = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, nameEnd - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(nameEnd + 2).split(' ');
        // The first child of the launcher whose name starts with "dbus-" is taken.
        if (rest.size() > 1 && rest.at(1).toLongLong() == launcher && name.startsWith("dbus-")) {
            bus = entry.toLongLong();
            break;
        }
    }
    // Success requires both a found child and a delivered SIGKILL, and then its /proc entry
    // disappearing within 10 s.
    if (bus <= 0 || ::kill(pid_t(bus), SIGKILL) != 0)
        return false;
    // Reaped by the launcher.
    return QTest::qWaitFor([bus] { return !QFile::exists(QStringLiteral("/proc/%1").arg(bus)); }, 10000);
}

// Records the reason for error() and returns false, so callers can return fail(...) directly.
bool AccessibilityBusSession::fail(const QString &why)
{
    m_error = why;
    return false;
}

} // namespace murvane::test
