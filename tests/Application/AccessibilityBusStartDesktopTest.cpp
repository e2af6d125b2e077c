// Starts the real executable on a session bus (and, where it must stay responsive, an X display)
// of the test's own, where the desktop's accessibility bus launcher is missing, answers every call
// late, hands out a bus that goes away while the app joins it, or is the desktop's own started on
// demand (at once or late), and checks that the app stays responsive throughout: its tray icon
// registers, a second launch is answered and SIGTERM ends it at once with status 0, run after run.
#include "Application/QuitOnSignal.h"
#include "Platform/Linux/SingleInstance.h"
#include "Support/AppPaths.h"
#include "Support/AppVersion.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/SessionBusConfig.h"
#include "testlib/PrivateXServer.h"
#include "testlib/ServerThread.h"
#include "testlib/TempHome.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace murvane;
using namespace murvane::test;

namespace {

constexpr int runsPerCase = 20;

// The desktop's tray host, as panels offer it: items register with it.
class TrayWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    std::atomic<int> registrations = 0;

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return {}; }

public slots:
    void RegisterStatusNotifierItem(const QString &) { ++registrations; }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
};

// An accessibility bus launcher that takes `replyMs` over every answer, as one busy starting its
// bus does. It gives out `busAddress`, or no bus where that is empty.
class FakeLauncher final : public QDBusVirtualObject {
public:
    std::atomic<bool> enabled = false;
    int replyMs = 0;
    QString busAddress;

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.a11y.Bus\"><method name=\"GetAddress\"><arg type=\"s\" direction=\"out\"/>"
            "</method></interface><interface name=\"org.a11y.Status\">"
            "<property name=\"IsEnabled\" type=\"b\" access=\"readwrite\"/>"
            "<property name=\"ScreenReaderEnabled\" type=\"b\" access=\"readwrite\"/></interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        QDBusMessage reply;
        QDBusMessage announcement;
        if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")
            && arguments.size() == 2) {
            const bool value = arguments.at(1).toString() == QLatin1String("IsEnabled") && enabled;
            reply = message.createReply(QVariant::fromValue(QDBusVariant(value)));
        } else if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("GetAll")) {
            reply = message.createReply(QVariantMap{{QStringLiteral("IsEnabled"), bool(enabled)},
                                                    {QStringLiteral("ScreenReaderEnabled"), false}});
        } else if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Set")
                   && arguments.size() == 3) {
            const bool value = arguments.at(2).value<QDBusVariant>().variant().toBool();
            if (arguments.at(1).toString() == QLatin1String("IsEnabled"))
                enabled = value;
            reply = message.createReply();
            announcement = QDBusMessage::createSignal(QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
            announcement << QStringLiteral("org.a11y.Status") << QVariantMap{{arguments.at(1).toString(), value}}
                         << QStringList();
        } else if (member == QLatin1String("GetAddress")) {
            reply = busAddress.isEmpty() ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                                    QStringLiteral("no accessibility bus"))
                                         : message.createReply(busAddress);
        } else {
            return false;
        }
        message.setDelayedReply(true);
        QTimer::singleShot(replyMs, this, [connection, reply, announcement] {
            QDBusConnection(connection).send(reply);
            if (announcement.type() == QDBusMessage::SignalMessage)
                QDBusConnection(connection).send(announcement);
        });
        return true;
    }
};

// The accessibility registry, which every application joining the accessibility bus embeds itself
// in: it takes the request and never answers (its bus goes away meanwhile).
class SilentRegistry final : public QDBusVirtualObject {
public:
    std::atomic<bool> asked = false;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.member() != QLatin1String("Embed"))
            return false;
        asked = true;
        message.setDelayedReply(true);
        return true;
    }
};

// A session bus of the test's own that starts no services: what runs on it is what the test puts
// there.
class PrivateSessionBus final {
public:
    ~PrivateSessionBus() { stop(); }
    void stop() { stopProcess(m_daemon); }

    // `display`, when given, is the X display of what the bus starts (the desktop's launcher marks
    // its bus on that display's root window); what it starts keeps its files in the bus's folder.
    bool start(const QByteArray &display = {})
    {
        if (!m_folder.isValid())
            return false;
        const QString config = m_folder.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(sessionBusConfig(m_folder.path()));
        file.close();
        QDir(m_folder.path()).mkdir(QStringLiteral("services"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--config-file=") + config});
        if (!m_daemon.waitForStarted(5000) || !QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 10000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    QString address() const { return m_address; }

    // The desktop's own launcher, started by the bus when first called, after `delaySeconds`.
    bool offerLauncher(int delaySeconds)
    {
        QFile file(m_folder.filePath(QStringLiteral("services/org.a11y.Bus.service")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Its settings stay in memory: switching accessibility on must not write the desktop's.
        file.write(QStringLiteral("[D-BUS Service]\nName=org.a11y.Bus\n"
                                  "Exec=/bin/sh -c 'sleep %1; exec env GSETTINGS_BACKEND=memory %2'\n")
                       .arg(delaySeconds)
                       .arg(QStringLiteral("/usr/libexec/at-spi-bus-launcher"))
                       .toUtf8());
        return true;
    }

private:
    QTemporaryDir m_folder{QStringLiteral("/tmp/murvane-bus.XXXXXX")};
    QProcess m_daemon;
    QString m_address;
};

// The fake desktop services on the private buses, answering from a thread of their own so that
// the test may block on the app (a second launch) while they keep answering it.
struct DesktopServices {
    ServerThread thread{QStringLiteral("desktop services")};
    TrayWatcher *tray = nullptr;
    FakeLauncher *launcher = nullptr;
    SilentRegistry *registry = nullptr;

    bool start(const QString &address, bool withTray = true)
    {
        bool ok = false;
        thread.run([&] { ok = QDBusConnection::connectToBus(address, QStringLiteral("session services")).isConnected(); });
        return ok && (!withTray || startTray());
    }

    // The panel's tray, which may come after the app.
    bool startTray()
    {
        bool ok = false;
        thread.run([&] {
            QDBusConnection bus(QStringLiteral("session services"));
            tray = new TrayWatcher;
            tray->setParent(thread.context());
            ok = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), tray, QDBusConnection::ExportAllContents)
                && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        });
        return ok;
    }

    bool startLauncher(int replyMs, const QString &busAddress = {})
    {
        bool ok = false;
        thread.run([&] {
            QDBusConnection bus(QStringLiteral("session services"));
            launcher = new FakeLauncher;
            launcher->setParent(thread.context());
            launcher->replyMs = replyMs;
            launcher->busAddress = busAddress;
            ok = bus.registerService(QStringLiteral("org.a11y.Bus"))
                && bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), launcher);
        });
        return ok;
    }

    bool startRegistry(const QString &accessibilityBusAddress)
    {
        bool ok = false;
        thread.run([&] {
            QDBusConnection bus
                = QDBusConnection::connectToBus(accessibilityBusAddress, QStringLiteral("accessibility services"));
            registry = new SilentRegistry;
            registry->setParent(thread.context());
            ok = bus.isConnected() && bus.registerService(QStringLiteral("org.a11y.atspi.Registry"))
                && bus.registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible/root"), registry);
        });
        return ok;
    }

    // The objects leave the buses before they die and before the buses close: QtDBus tears a
    // connection down on its own thread later and would otherwise reach for objects already freed.
    ~DesktopServices()
    {
        thread.run([this] {
            QDBusConnection session(QStringLiteral("session services"));
            session.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            session.unregisterObject(QStringLiteral("/org/a11y/bus"));
            QDBusConnection(QStringLiteral("accessibility services"))
                .unregisterObject(QStringLiteral("/org/a11y/atspi/accessible/root"));
            delete tray;
            delete launcher;
            delete registry;
            QDBusConnection::disconnectFromBus(QStringLiteral("session services"));
            QDBusConnection::disconnectFromBus(QStringLiteral("accessibility services"));
        });
    }
};

// The settings file the launched app starts with.
bool writeSettings(const QJsonObject &values)
{
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile settings(AppPaths::settingsFilePath());
    return settings.open(QIODevice::WriteOnly) && settings.write(QJsonDocument(values).toJson()) > 0;
}

} // namespace

class AccessibilityBusStartDesktopTest : public QObject {
    Q_OBJECT

public:
    enum class Launcher { none, answersLate, busGoneWhileJoining, desktops, desktopsSlowToStart };
    Q_ENUM(Launcher)

private slots:
    // Panels often start after the programs of the login: the icon goes into a tray that comes
    // seconds after the app. The first launch of a version opens the window meanwhile; a later
    // login launch waits for the tray and opens none.
    void aTrayThatComesLaterGetsTheIcon_data()
    {
        QTest::addColumn<bool>("ranBefore");
        QTest::newRow("first launch") << false;
        QTest::newRow("later login") << true;
    }
    void aTrayThatComesLaterGetsTheIcon()
    {
        QFETCH(bool, ranBefore);
        const QString executable = test::executable();
        QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));

        TempHome home;
        QJsonObject values{{QStringLiteral("launchAtLogin"), false}};
        if (ranBefore)
            values.insert(QStringLiteral("lastRunAppVersion"), AppVersion::current());
        QVERIFY(writeSettings(values));
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        PrivateSessionBus bus;
        QVERIFY2(bus.start(), "dbus-daemon did not start");
        DesktopServices services;
        QVERIFY(services.start(bus.address(), false));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        QProcess app;
        app.setProgram(executable);
        app.setArguments({QStringLiteral("--autostart")});
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start();
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(QTest::qWaitFor([&] { return appLog().contains(QStringLiteral("no system tray on this desktop")); }, 15000),
                 "the app did not look for a tray");
        QTest::qWait(3000);
        QVERIFY(services.startTray());
        QVERIFY2(QTest::qWaitFor([&] { return services.tray->registrations > 0; }, 15000), "no tray icon");
        // Said once the icon went to the tray, through the log's own writer: it may come after.
        QVERIFY(QTest::qWaitFor([&] { return appLog().contains(QStringLiteral("tray icon shown (a tray appeared)")); }, 10000));
        // Past the wait a login launch gives a missing tray.
        QTest::qWait(ranBefore ? 9000 : 0);
        QCOMPARE(appLog().contains(QStringLiteral("open=true")), !ranBefore);
        const auto windowShows = [] {
            return runCommand(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Murvane$"}).has_value();
        };
        if (ranBefore) {
            QVERIFY(!windowShows());
            // At rest, nothing drawn yet: no graphics driver is loaded (with Mesa's software
            // renderer, LLVM alone is some 60 MiB).
            QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
            QVERIFY(maps.open(QIODevice::ReadOnly));
            const QByteArray mapped = maps.readAll();
            QVERIFY2(!mapped.contains("_dri.so") && !mapped.contains("libLLVM"),
                     "a graphics driver was loaded with nothing drawn");
        } else {
            QVERIFY(QTest::qWaitFor(windowShows, 15000));
        }

        app.terminate();
        if (!app.waitForFinished(5000))
            stopProcess(app);
    }

    void staysResponsive_data()
    {
        QTest::addColumn<Launcher>("launcher");
        QTest::newRow("no launcher") << Launcher::none;
        QTest::newRow("launcher answering late") << Launcher::answersLate;
        QTest::newRow("accessibility bus gone while the app joins it") << Launcher::busGoneWhileJoining;
        QTest::newRow("desktop's launcher started on demand") << Launcher::desktops;
        QTest::newRow("desktop's launcher slow to start") << Launcher::desktopsSlowToStart;
    }

    void staysResponsive()
    {
        QFETCH(Launcher, launcher);
        const QString executable = test::executable();
        QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));

        TempHome home;
        // No autostart entry written.
        QVERIFY(writeSettings({{QStringLiteral("launchAtLogin"), false}}));
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A display of the test's own: an app on the shared one would join the shared session's
        // accessibility bus, which its root window names, and the desktop's launcher started here
        // would take that bus's place there.
        PrivateXServer display;
        QVERIFY2(display.isRunning(), qPrintable(display.error()));

        // A fresh bus each run: the launcher is started anew, and quitting lands at another moment
        // of its start each time.
        for (int run = 0; run < runsPerCase; ++run) {
            PrivateSessionBus bus;
            QVERIFY2(bus.start(display.displayName()), "dbus-daemon did not start");
            PrivateSessionBus accessibilityBus;
            DesktopServices services;
            QVERIFY(services.start(bus.address()));
            if (launcher == Launcher::answersLate)
                QVERIFY(services.startLauncher(4000));
            if (launcher == Launcher::busGoneWhileJoining) {
                QVERIFY2(accessibilityBus.start(), "dbus-daemon did not start");
                QVERIFY(services.startRegistry(accessibilityBus.address()));
                QVERIFY(services.startLauncher(0, accessibilityBus.address()));
            }
            if (launcher == Launcher::desktops || launcher == Launcher::desktopsSlowToStart) {
                if (!QFileInfo(QStringLiteral("/usr/libexec/at-spi-bus-launcher")).isExecutable())
                    QSKIP("at-spi2-core is not installed");
                QVERIFY(bus.offerLauncher(launcher == Launcher::desktopsSlowToStart ? 1 : 0));
            }
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.displayName()));
            environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
            environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));

            QProcess app;
            app.setProgram(executable);
            app.setProcessEnvironment(environment);
            app.setProcessChannelMode(QProcess::ForwardedChannels);
            app.start();
            QVERIFY(app.waitForStarted(5000));

            // Waited for as long as a loaded machine takes to start the app: a start that never
            // gets there is the fault. An app that ended on the way says so at once.
            (void)QTest::qWaitFor([&] { return services.tray->registrations > 0 || app.state() == QProcess::NotRunning; },
                          60000);
            QVERIFY2(app.state() != QProcess::NotRunning,
                     qPrintable(QStringLiteral("run %1: the app ended at its start (status %2)").arg(run).arg(app.exitCode())));
            QVERIFY2(services.tray->registrations > 0, qPrintable(QStringLiteral("run %1: no tray icon").arg(run)));
            if (services.registry) {
                QVERIFY2(QTest::qWaitFor([&] { return bool(services.registry->asked); }, 60000),
                         qPrintable(QStringLiteral("run %1: the app did not join the accessibility bus").arg(run)));
                accessibilityBus.stop();
            }

            QElapsedTimer answer;
            answer.start();
            // Answered off the main thread, so even a start-up busy with its first frame answers
            // at once; the bound is a launch's own wait, loose enough for a loaded machine.
            SingleInstance second(runtime.filePath(QStringLiteral("murvane")));
            QVERIFY2(second.send(InstanceMessage{}),
                     qPrintable(QStringLiteral("run %1: the second launch was not answered").arg(run)));
            const qint64 answeredMs = answer.elapsed();

            QTest::qWait(run % 4 * 250);
            QElapsedTimer quit;
            quit.start();
            app.terminate();
            // The app's own bound for any quit, and room for a loaded machine to run its last
            // steps and tear the process down (seen to take 2.6 s past the bound at load 40).
            const qint64 boundMs = QuitOnSignal::Times().limit.count() + 6000;
            const bool ended = app.waitForFinished(int(boundMs));
            const qint64 quitMs = quit.elapsed();
            if (!ended)
                stopProcess(app);
            QVERIFY2(ended, qPrintable(QStringLiteral("run %1: still running %2 ms after SIGTERM").arg(run).arg(boundMs)));
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.exitCode(), 0);
            qInfo("run %d: answered in %lld ms, ended %lld ms after SIGTERM", run, answeredMs, quitMs);
        }
    }
};

QTEST_GUILESS_MAIN(AccessibilityBusStartDesktopTest)
#include "AccessibilityBusStartDesktopTest.moc"
