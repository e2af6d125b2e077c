/*
 * Runs a private dbus-daemon from a generated config in a temporary folder and connects this
 * process to it under a fixed connection name. It then starts gnome-keyring-daemon on that bus,
 * with HOME, XDG data and runtime folders inside the same folder. start() must succeed before
 * startDaemon(), endDaemon() or use(), because they rely on the bus address and the named
 * connection that it sets up. nameOwned() polls the bus for the Secret Service name to tell when a
 * daemon has come up or gone away. The destructor stops the daemon before it drops the connection
 * and stops the bus.
 */
#include "testlib/PrivateKeyring.h"

#include "testlib/DesktopCommands.h"
#include "testlib/SessionBusConfig.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

namespace murvane::test {

namespace {

// The name of this process's connection to the private bus; nameOwned() and the destructor look
// the connection up by it.
const QString busName = QStringLiteral("murvane-private-keyring");

} // namespace

PrivateKeyring::PrivateKeyring() = default;

PrivateKeyring::~PrivateKeyring()
{
    // The daemon goes first, while its bus still runs; then the named connection is dropped, then
    // the bus is stopped.
    stopProcess(m_daemon);
    QDBusConnection::disconnectFromBus(busName);
    stopProcess(m_bus);
}

bool PrivateKeyring::start()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_folder.path();
    // services holds the .service files, home holds the keyring's data, and runtime is the XDG
    // runtime folder.
    for (const char *sub : {"services", "home", "runtime"})
        QDir(root).mkdir(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The prompter comes when the daemon asks for it; the keyring never does (the test starts it).
    for (const char *name : {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
        // Each prompter name gets a .service file so that the bus can launch gcr-prompter when
        // that name is asked for; no file names the secrets service.
        QFile service(root + QStringLiteral("/services/%1.service").arg(QString::fromLatin1(name)));
        if (!service.open(QIODevice::WriteOnly))
            return false;
        service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/libexec/gcr-prompter\n")
                          .arg(QString::fromLatin1(name))
                          .toUtf8());
    }
    QFile config(root + QStringLiteral("/session.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(sessionBusConfig(root));
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                 QStringLiteral("--config-file=") + config.fileName()});
    // --print-address makes dbus-daemon write its address as the first line of its output; waiting
    // for a whole line keeps a partial address from being read.
    if (!m_bus.waitForStarted(5000) || !QTest::qWaitFor([this] { return m_bus.canReadLine(); }, 10000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    // nameOwned() later reopens this same connection through QDBusConnection(busName).
    if (!QDBusConnection::connectToBus(m_address, busName).isConnected()) {
        m_error = QStringLiteral("could not connect to the private bus");
        return false;
    }
    return startDaemon(true);
}

void PrivateKeyring::use() const
{
    // Only session-bus connections made after this call reach the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

bool PrivateKeyring::nameOwned(bool owned, int timeoutMs)
{
    // Polls isServiceRegistered until it equals owned or timeoutMs passes; for example,
    // owned=false waits for a killed daemon to give up the name.
    QDBusConnection bus(busName);
    return QTest::qWaitFor(
        [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value() == owned; },
        timeoutMs);
}

bool PrivateKeyring::startDaemon(bool unlocked)
{
    const QString root = m_folder.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // The keyring's files land in the temporary folder instead of the user's home.
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    m_daemon.setProcessEnvironment(environment);
    // The daemon's errors show in the test output, and its input stays a pipe so that the password
    // can be written to it.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (unlocked)
        arguments.append(QStringLiteral("--unlock"));
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // With --unlock the daemon reads the password from its input; the write channel is closed in
    // both cases, so that input always ends.
    if (unlocked)
        m_daemon.write(password);
    m_daemon.closeWriteChannel();
    // The daemon counts as started only once it owns org.freedesktop.secrets, which may take up to
    // 15 s.
    if (!nameOwned(true, 15000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name");
        return false;
    }
    return true;
}

bool PrivateKeyring::endDaemon(int signal)
{
    // With no daemon running there is nothing to end, which counts as success.
    if (m_daemon.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(m_daemon.processId()), signal);
    // If the signal has not ended the daemon within 10 s, stopProcess takes over; success then
    // means the secrets name has been released.
    if (!m_daemon.waitForFinished(10000))
        stopProcess(m_daemon);
    return nameOwned(false, 10000);
}

} // namespace murvane::test
