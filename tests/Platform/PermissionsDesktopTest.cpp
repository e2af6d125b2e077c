// The Linux permission checks and the accessibility bus switch on the test desktop: an X display
// with XTest and XInput2, and an AT-SPI bus launcher on a D-Bus daemon of the test's own (its
// settings in memory, no display), so neither the session's buses nor the desktop settings move.
// Runs under scripts/desktop-session.

#include "App/PermissionsManager.h"
#include "Platform/AtSpi/AtSpiAccessibilityBus.h"
#include "Platform/Linux/SystemPermissionChecker.h"
#include "Support/Log.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace murvane;

namespace {

// The name the AT-SPI bus launcher owns on the private bus. Presence checks and status calls all
// address it.
const QString launcherService = QStringLiteral("org.a11y.Bus");
// Qt's name for the connection to the test's own daemon. privateBus() looks the connection up by
// this name, and cleanupTestCase disconnects it by name.
const QString privateBusName = QStringLiteral("permissions-test");

// Not connected before initTestCase has opened it or after cleanupTestCase has closed it.
QDBusConnection privateBus()
{
    return QDBusConnection(privateBusName);
}

// Polled, because the launcher's process starts before it claims its name.
bool launcherRuns()
{
    return privateBus().interface()->isServiceRegistered(launcherService);
}

// A Properties call on /org/a11y/bus for org.a11y.Status IsEnabled. Get sends it as built, and Set
// appends the new value as a third argument.
QDBusMessage launcherStatusCall(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(launcherService, QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), method);
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return call;
}

// Asks the launcher itself, the way any other program would.
bool launcherSaysEnabled()
{
    // An error reply or a timeout after 5 s reads as off. The reply's first argument is a variant
    // that wraps the bool.
    const QDBusMessage reply = privateBus().call(launcherStatusCall(QStringLiteral("Get")), QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage
        && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// A failed Set marks the running test failed. QCOMPARE returns only from this helper, so the
// caller carries on.
void setLauncherEnabled(bool enabled)
{
    QDBusMessage call = launcherStatusCall(QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant, hence the QDBusVariant wrapper.
    call << QVariant::fromValue(QDBusVariant(enabled));
    QCOMPARE(privateBus().call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
}

// terminate() lets the process exit on its own, and kill() follows after 5 s. A process that has
// already ended, such as the launcher stopped in launcherGoingAwayReadsAsOff, is left alone.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
}

} // namespace

// One daemon and one launcher serve the whole case, so the launcher's enabled state carries from
// test to test. Each test sets the state it needs first, and launcherGoingAwayReadsAsOff stops the
// launcher for every test after it.
class PermissionsDesktopTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    // Owned here so cleanupTestCase can stop it last, after the connection to it has closed.
    QProcess m_busDaemon;
    QProcess m_launcher;
    // The private daemon's address. The impostor connection in
    // startsFromTheLauncherStateAndIgnoresOthers uses it.
    QString m_busAddress;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display: run under scripts/desktop-session");
        Log::setSystemSink(m_log);

        // --nofork keeps the daemon as this child so stop() can end it, and --print-address=1
        // writes its address as one line on stdout.
        m_busDaemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QVERIFY2(m_busDaemon.waitForStarted(5000), "dbus-daemon is not installed");
        QVERIFY(m_busDaemon.waitForReadyRead(5000));
        // The first line is the address, and trimming drops its newline.
        m_busAddress = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
        QVERIFY(QDBusConnection::connectToBus(m_busAddress, privateBusName).isConnected());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the launcher at the private daemon instead of the session bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        // The in-memory GSettings backend keeps the launcher's setting changes inside its own
        // process.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        // With a display it would publish its bus on the shared root window.
        environment.remove(QStringLiteral("DISPLAY"));
        m_launcher.setProcessEnvironment(environment);
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
        QVERIFY2(m_launcher.waitForStarted(5000), "at-spi2-core is not installed");
        // Waits up to 10 s for the launcher's name to appear.
        QTRY_VERIFY_WITH_TIMEOUT(launcherRuns(), 10000);
        // Precondition for requestSwitchesTheBusOnAndAnnouncementsArrive: a fresh launcher reports
        // off.
        QVERIFY(!launcherSaysEnabled());
    }

    void cleanupTestCase()
    {
        // The sink is detached before m_log is destroyed.
        Log::setSystemSink(nullptr);
        // The launcher goes first, then the connection, and the daemon they both use last.
        stop(m_launcher);
        QDBusConnection::disconnectFromBus(privateBusName);
        stop(m_busDaemon);
    }

    void x11GrantsEverything()
    {
        // Reads the real display. The two checks tie the grants below to an X session that has
        // both extensions.
        const PermissionSessionFacts facts = SystemPermissionChecker::probeSession();
        QVERIFY(facts.session.xinput2);
        QVERIFY(facts.session.xTest);
        SystemPermissionChecker checker(facts);
        QCOMPARE(checker.microphoneStatus(), PermissionStatus::granted);
        QCOMPARE(checker.accessibilityStatus(), PermissionStatus::granted);
        QCOMPARE(checker.inputMonitoringStatus(), PermissionStatus::granted);
        QCOMPARE(checker.accessibilityScope(), PermissionScope::everywhere);
        QCOMPARE(checker.inputMonitoringScope(), PermissionScope::everywhere);
    }

    // Without X11: keys are posted through uinput and seen through /dev/input, read at each query.
    void withoutX11TheDeviceNodesDecide()
    {
        // Nothing exists in the fresh directory, so both device paths start out missing.
        QTemporaryDir dir;
        PermissionSessionFacts facts;
        facts.session.waylandSession = true;
        facts.uinputPath = dir.filePath(QStringLiteral("uinput"));
        facts.inputDirectory = dir.filePath(QStringLiteral("input"));
        SystemPermissionChecker checker(facts);
        // With neither node present, both statuses are denied.
        QCOMPARE(checker.accessibilityStatus(), PermissionStatus::denied);
        QCOMPARE(checker.inputMonitoringStatus(), PermissionStatus::denied);

        QFile uinput(facts.uinputPath);
        // An empty writable file at the uinput path is enough for a grant. The same checker now
        // answers differently, which shows the nodes are read at each query.
        QVERIFY(uinput.open(QIODevice::WriteOnly));
        QCOMPARE(checker.accessibilityStatus(), PermissionStatus::granted);

        // A readable node that is no keyboard grants nothing, also once the set of nodes changed.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("input")));
        QFile junk(facts.inputDirectory + QStringLiteral("/event0"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a device");
        junk.close();
        // Denied, because the only node under input is readable but is not a keyboard.
        QCOMPARE(checker.inputMonitoringStatus(), PermissionStatus::denied);
        // The microphone stays granted whatever the device nodes show.
        QCOMPARE(checker.microphoneStatus(), PermissionStatus::granted);
    }

    // Asking for accessibility switches the bus on; the launcher's announcement reaches the
    // manager as the accessibility change, and a later switch from outside does too.
    void requestSwitchesTheBusOnAndAnnouncementsArrive()
    {
        // The bus watches the private daemon. The manager's checker probes the real session.
        auto bus = std::make_shared<AtSpiAccessibilityBus>(privateBus());
        PermissionsManager manager(std::make_shared<SystemPermissionChecker>(), bus);
        QSignalSpy changed(&manager, &PermissionsManager::accessibilityChanged);
        QSignalSpy busState(&manager, &PermissionsManager::accessibilityBusEnabledChanged);
        QVERIFY(!manager.accessibilityBusEnabled());

        // Finds accessibility missing and enables the bus through the launcher.
        manager.requestMissingPermissions();
        QTRY_VERIFY_WITH_TIMEOUT(manager.accessibilityBusEnabled(), 5000);
        // The change arrives once, with the launcher's announcement.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        QCOMPARE(busState.count(), 1);
        QVERIFY(launcherSaysEnabled());

        // A switch from outside, through Properties.Set, reaches the manager as a second change.
        setLauncherEnabled(false);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
        QVERIFY(!bus->isEnabled());
        QCOMPARE(busState.count(), 2);
    }

    // A newcomer finds the state with one read; an announcement from anyone but the launcher is
    // not believed.
    void startsFromTheLauncherStateAndIgnoresOthers()
    {
        // The previous test left the launcher off. It is switched on before the bus exists, so the
        // bus's first read finds it on.
        setLauncherEnabled(true);
        AtSpiAccessibilityBus bus(privateBus());
        QList<bool> announcedStates;
        // Records the bus's state at each announcement.
        connect(&bus, &AccessibilityBus::statusAnnounced, this, [&] { announcedStates << bus.isEnabled(); });
        QTRY_VERIFY_WITH_TIMEOUT(bus.isEnabled(), 5000);
        // The initial read is not an announcement, so the list stays empty.
        QCOMPARE(announcedStates, QList<bool>());

        // A second connection gets its own unique name, so its signal's sender is not the
        // launcher.
        QDBusConnection other = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("impostor"));
        QVERIFY(other.isConnected());
        QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("PropertiesChanged"));
        // The same shape as the launcher's announcement, saying off.
        fake << QStringLiteral("org.a11y.Status")
             << QVariantMap{{QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(false))}} << QStringList();
        QVERIFY(other.send(fake));
        // Once the bus daemon has answered the impostor, it has passed the fake on: the launcher's
        // announcements below reach us after it.
        QVERIFY(other.interface()->isServiceRegistered(launcherService).isValid());
        // Off and then on. The exact list {false, true} below shows the fake off was not recorded,
        // since it would have come first.
        setLauncherEnabled(false);
        setLauncherEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(announcedStates.size() >= 2, true, 5000);
        QCOMPARE(announcedStates, (QList<bool>{false, true}));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    void launcherGoingAwayReadsAsOff()
    {
        setLauncherEnabled(true);
        AtSpiAccessibilityBus bus(privateBus());
        QSignalSpy busState(&bus, &AccessibilityBus::enabledChanged);
        QTRY_VERIFY_WITH_TIMEOUT(bus.isEnabled(), 5000);

        // Stops the launcher directly, and stop() in cleanup then skips it.
        m_launcher.terminate();
        QVERIFY(m_launcher.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!bus.isEnabled(), 5000);
        // Two changes: on after the first read, and off once the launcher's name vanished.
        QCOMPARE(busState.count(), 2);
    }

    void withoutASessionBusItStaysOff()
    {
        // No socket exists at this path under the temporary home, so the connection fails.
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=%1/no-bus").arg(m_home.path()), QStringLiteral("nowhere"));
        QVERIFY(!nowhere.isConnected());
        AtSpiAccessibilityBus bus(nowhere);
        // Cleared after construction, so only the lines enable() writes are counted.
        m_log->clear();
        bus.enable();
        QVERIFY(!bus.isEnabled());
        const auto lines = m_log->entriesIn(QStringLiteral("perms"));
        // Exactly one "perms" line, which names the missing session bus.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().message.contains("no D-Bus session bus"));
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    }
};

QTEST_GUILESS_MAIN(PermissionsDesktopTest)
#include "PermissionsDesktopTest.moc"
