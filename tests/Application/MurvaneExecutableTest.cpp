// Starts the real executable in the test session's desktop (private D-Bus and keyring) with a
// temporary home, and checks what a first launch leaves behind.
#include "Support/AppPaths.h"
#include "Support/AppVersion.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/HostileFile.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace murvane;
using namespace murvane::test;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Settings that keep a launch quiet: no autostart entry written.
void writeSettings()
{
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile settings(AppPaths::settingsFilePath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"launchAtLogin": false})");
}

// The app as a separate process with a runtime folder of the test's own, where the single-instance
// lock lives (other tests start copies at the same time).
struct AppProcesses {
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> processes;

    explicit AppProcesses(const QString &platform = QStringLiteral("offscreen"))
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }

    ~AppProcesses()
    {
        for (auto &process : processes)
            stopProcess(*process);
    }

    // The executable, or `program` with its `arguments` (something that ends by starting it).
    QProcess &start(const QString &program = executable(), const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start();
        processes.push_back(std::move(process));
        return *processes.back();
    }
};

// The app's window on the test's display, when it shows: its id; empty while none does. Each call
// runs the search once: a window destroyed while xdotool walks the tree makes that one search fail.
QString murvaneWindow()
{
    return runCommand(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^Murvane$")})
        .value_or(QString())
        .section(QLatin1Char('\n'), 0, 0);
}

int runningCount(const std::vector<std::unique_ptr<QProcess>> &processes)
{
    return static_cast<int>(std::count_if(processes.begin(), processes.end(),
                                          [](const auto &process) { return process->state() != QProcess::NotRunning; }));
}

// The desktop's notification service, as notification daemons offer it on the session bus.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &body, const QStringList &,
                const QVariantMap &, int)
    {
        bodies.append(body);
        return uint(bodies.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

} // namespace

class MurvaneExecutableTest : public QObject {
    Q_OBJECT

    // A launch while the copy `holder` has the lock and answers nothing: it says it waits for that
    // copy, goes on waiting while `endHolder` runs, and starts once the holder has ended.
    void launchWaitsFor(AppProcesses &apps, qint64 holder, const std::function<void()> &endHolder)
    {
        QProcess launch;
        const auto stopLaunch = qScopeGuard([&launch] { stopProcess(launch); });
        launch.setProcessEnvironment(apps.environment);
        launch.start(executable(), {});
        QVERIFY(launch.waitForStarted(5000));
        QByteArray said;
        QVERIFY(QTest::qWaitFor([&] {
            said += launch.readAllStandardError();
            return said.contains("\n") || launch.state() == QProcess::NotRunning;
        }, 10000));
        QVERIFY2(said.startsWith(QStringLiteral("Murvane: waiting up to 60 s for the copy that is quitting (pid %1) to end")
                                     .arg(holder)
                                     .toUtf8()),
                 said.constData());
        endHolder();
        QCOMPARE(launch.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(AppPaths::logFilePath()).contains(
                                     QStringLiteral(" started (pid %1,").arg(launch.processId())),
                                 30000);
        QCOMPARE(launch.state(), QProcess::Running);
    }

private slots:
    // Answered on the terminal before anything starts: no window, no login entry, no desktop
    // setting, no file at all. An argument it does not know gets the usage on stderr and status 2
    // (it once started the whole app); the links the desktop hands over are known.
    void answeredOnTheTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("said");
        const QString usage = QStringLiteral("Usage: ");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString();
        QTest::newRow("-h after --autostart") << QStringList{QStringLiteral("--autostart"), QStringLiteral("-h")} << 0
                                              << QStringLiteral("--autostart") << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("Murvane ")
                                   << QString();
        QTest::newRow("-v after a link") << QStringList{QStringLiteral("murvane://auth-callback?code=1"), QStringLiteral("-v")}
                                         << 0 << QStringLiteral("Murvane ") << QString();
        // A session manager's restore carries Qt's own "-session <id>".
        QTest::newRow("-v after a session restore") << QStringList{QStringLiteral("-session"), QStringLiteral("10d2f_1"),
                                                                   QStringLiteral("-v")}
                                                    << 0 << QStringLiteral("Murvane ") << QString();
        QTest::newRow("-display without its name") << QStringList{QStringLiteral("-display")} << 2 << QString()
                                                   << QStringLiteral("unknown argument \"-display\"");
        QTest::newRow("-session without its id") << QStringList{QStringLiteral("-session")} << 2 << QString()
                                                 << QStringLiteral("unknown argument \"-session\"");
        for (const char *unknown : {"--bogus", "-V", "help", "--version=1", "--autostart=1", "-", "http://example.com"})
            QTest::newRow(unknown) << QStringList{QString::fromLatin1(unknown)} << 2 << QString()
                                   << QStringLiteral("unknown argument \"%1\"").arg(QLatin1String(unknown));
        QTest::newRow("after known ones") << QStringList{QStringLiteral("--autostart"), QStringLiteral("murvane:x"),
                                                         QStringLiteral("--bogus")}
                                          << 2 << QString() << QStringLiteral("unknown argument \"--bogus\"");
        // Qt's own documented options are Qt's to take.
        for (const QStringList &qt : {QStringList{"-platform", "offscreen"}, QStringList{"--platform", "offscreen"},
                                      QStringList{"-display", ":0"}, QStringList{"-style", "fusion"},
                                      QStringList{"-style=fusion"}, QStringList{"-reverse"},
                                      QStringList{"-qwindowtitle", "-h"}, QStringList{"--stylesheet=my.qss"}})
            QTest::addRow("-v after %s", qPrintable(qt.join(QLatin1Char(' ')))) << qt + QStringList{"-v"} << 0
                                                                               << QStringLiteral("Murvane ") << QString();
        // Echoed with its control characters written out: none of them reaches the terminal.
        QTest::newRow("terminal title and colour") << QStringList{QStringLiteral("a\033]0;TITLE\007\033[31mred\tb")} << 2
                                                   << QString()
                                                   << QStringLiteral("unknown argument \"a\\x1B]0;TITLE\\x07\\x1B[31mred\\x09b\"");
        QTest::newRow("bidi override and a newline") << QStringList{QStringLiteral("--\u202Eevil\u2066x\nline")} << 2 << QString()
                                                     << QStringLiteral("unknown argument \"--\\u202Eevil\\u2066x\\x0Aline\"");
        // A huge argument is not echoed whole.
        QTest::newRow("100 KB argument") << QStringList{QString(100 * 1024, QLatin1Char('x'))} << 2 << QString()
                                         << QStringLiteral("unknown argument \"%1… (102400 characters)\"")
                                                .arg(QString(80, QLatin1Char('x')));
    }
    void answeredOnTheTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, printed);
        QFETCH(QString, said);
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");

        TempHome home;
        QTemporaryDir runtime;
        QProcess app;
        const auto stop = qScopeGuard([&app] { stopProcess(app); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        // A launch that went on would start here and write its files.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.start(executable(), arguments);
        QVERIFY2(app.waitForFinished(5000), "it started");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), status);
        const QString output = QString::fromUtf8(app.readAllStandardOutput());
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        if (status == 0) {
            QVERIFY2(output.contains(printed), qPrintable(output));
            QCOMPARE(errors, QString());
        } else {
            QCOMPARE(output, QString());
            QVERIFY2(errors.size() < 2000, qPrintable(errors.left(300)));
            QVERIFY2(errors.startsWith(QStringLiteral("Murvane: ") + said + QLatin1Char('\n')), qPrintable(errors));
            QVERIFY2(errors.contains(QStringLiteral("\nUsage: ")) && errors.contains(QStringLiteral("--autostart")),
                     qPrintable(errors));
        }

        for (const QString &folder : {home.path(), runtime.path()}) {
            QDirIterator files(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            QStringList written;
            while (files.hasNext())
                written.append(files.next());
            QCOMPARE(written, QStringList());
        }
    }

    // No display to run on (a Wayland session without XWayland; a console, or an X11 session with
    // DISPLAY unset): one line on stderr says why, the desktop's notifications say it too where
    // there are some, and the launch ends at once with status 1, never in Qt's abort.
    void withoutADisplayTheReasonIsSaid_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Wayland, notification service") << true << true << QStringLiteral("XWayland");
        QTest::newRow("Wayland, none") << true << false << QStringLiteral("XWayland");
        QTest::newRow("X11 session") << false << true << QStringLiteral("needs a graphical session");
    }
    void withoutADisplayTheReasonIsSaid()
    {
        QFETCH(bool, wayland);
        QFETCH(bool, service);
        QFETCH(QString, reason);
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "run inside scripts/desktop-session");
        const QString name = QStringLiteral("org.freedesktop.Notifications");
        QVERIFY2(!bus.interface()->isServiceRegistered(name), "the test session has a notification service already");
        FakeNotifications notifications;
        if (service) {
            QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(name));
        }
        const auto unregister = qScopeGuard([&] {
            bus.unregisterService(name);
            bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        });

        TempHome home;
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (wayland) {
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-murvane-test"));
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        } else {
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        }
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess app;
        const auto stop = qScopeGuard([&app] { stopProcess(app); });
        app.setProcessEnvironment(environment);
        QSignalSpy finished(&app, &QProcess::finished);
        QElapsedTimer clock;
        clock.start();
        app.start(executable(), {});
        // The event loop turns meanwhile: the fake service answers from here.
        QVERIFY(finished.wait(10000));
        const QString printed = QString::fromUtf8(app.readAllStandardError());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        QCOMPARE(printed.count(QLatin1Char('\n')), 1);
        QVERIFY2(printed.contains(reason) && printed.contains(QStringLiteral("DISPLAY is not set")), qPrintable(printed));
        QVERIFY2(clock.elapsed() < 5000, "the launch waited on the notification");
        if (service)
            QCOMPARE(notifications.bodies, QStringList{printed.trimmed()});
    }

    // A display no X server answers on (a stale DISPLAY in a terminal, a mistyped -display): the
    // app never ran, and says which display it could not reach; the status is not a success.
    void anUnreachableDisplayIsNamed_data()
    {
        QTest::addColumn<bool>("option"); // named by -display rather than DISPLAY
        QTest::newRow("DISPLAY") << false;
        QTest::newRow("-display") << true;
    }
    void anUnreachableDisplayIsNamed()
    {
        QFETCH(bool, option);
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        int number = 90;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
               || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            ++number;
        const QString display = QStringLiteral(":%1").arg(number);
        TempHome home;
        writeSettings();
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!option)
            environment.insert(QStringLiteral("DISPLAY"), display);
        QProcess app;
        const auto stop = qScopeGuard([&app] { stopProcess(app); });
        app.setProcessEnvironment(environment);
        app.start(executable(), option ? QStringList{QStringLiteral("-display"), display} : QStringList{});
        QVERIFY2(app.waitForFinished(15000), "it hangs");
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        QVERIFY2(errors.contains(QStringLiteral("could not connect to the X display \"%1\" (%2)")
                                     .arg(display, option ? QStringLiteral("given by -display")
                                                          : QStringLiteral("named by DISPLAY"))),
                 qPrintable(errors));
        QVERIFY2(!errors.contains(QStringLiteral("went away")), qPrintable(errors));
    }

    void firstLaunch()
    {
        const QString executable = test::executable();
        QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        QVERIFY2(qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE"), "run inside scripts/desktop-session");

        TempHome home;
        QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
        QFile settings(AppPaths::settingsFilePath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"launchAtLogin": false})");
        settings.close();
        // The entry switched on in the desktop's startup settings while the setting said off.
        QDir().mkpath(QFileInfo(AppPaths::autostartFilePath()).absolutePath());
        QFile autostart(AppPaths::autostartFilePath());
        QVERIFY(autostart.open(QIODevice::WriteOnly));
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Murvane\nExec=\"" + QFile::encodeName(executable)
            + "\" --autostart\n";
        autostart.write(entry);
        autostart.close();

        QProcess app;
        app.setProgram(executable);
        app.setArguments({QStringLiteral("--autostart")});
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start();
        QVERIFY(app.waitForStarted(5000));

        const QString logPath = AppPaths::logFilePath();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logPath).contains(QStringLiteral("keyring opened")), 15000);
        const QString log = readAll(logPath);
        QVERIFY(log.contains(QStringLiteral(" started (pid %1, autostart=true)").arg(app.processId())));
        QVERIFY(!log.contains(QStringLiteral("keyring unavailable")));

        // The setting follows the entry, which stays as the user left it; the data folder is private.
        QCOMPARE(readAll(AppPaths::autostartFilePath()), QString::fromUtf8(entry));
        QTRY_VERIFY(readAll(AppPaths::settingsFilePath()).contains(QStringLiteral("\"launchAtLogin\": true")));
        QCOMPARE(QFileInfo(AppPaths::supportDirectory()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(logPath).permissions() & 0x0077, QFileDevice::Permissions());

        app.terminate();
        QVERIFY(app.waitForFinished(5000));
    }

    // Started at the same moment, the copies agree on one: the others hand over and end.
    void copiesStartedAtOnceLeaveOne()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        TempHome home;
        writeSettings();
        AppProcesses apps;
        for (int i = 0; i < 3; ++i)
            apps.start();
        for (const auto &process : apps.processes)
            QVERIFY(process->waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(runningCount(apps.processes), 1, 20000);
        for (const auto &process : apps.processes) {
            if (process->state() == QProcess::NotRunning) {
                QCOMPARE(process->exitStatus(), QProcess::NormalExit);
                QCOMPARE(process->exitCode(), 0);
            }
        }
        // The survivor is the one that started: the others never got as far as the log.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(AppPaths::logFilePath()).contains(QStringLiteral("launch window:")), 15000);
        QTest::qWait(500);
        QCOMPARE(runningCount(apps.processes), 1);
        QCOMPARE(readAll(AppPaths::logFilePath()).count(QStringLiteral(" started (pid ")), 1);

        // Asked to end (a logout), it quits the ordinary way and leaves no socket behind.
        const QString socket = apps.runtime.filePath(QStringLiteral("murvane/instance.socket"));
        QVERIFY(QFileInfo::exists(socket));
        for (const auto &process : apps.processes) {
            if (process->state() != QProcess::Running)
                continue;
            process->terminate();
            QVERIFY(process->waitForFinished(10000));
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
        }
        QVERIFY(!QFileInfo::exists(socket));
    }

    // Launched while the copy before it is past its last word and still being torn down (seconds
    // on a loaded machine), holding the lock and answering nothing: the launch says what it waits
    // for, waits, and starts once the lock is free.
    void aLaunchWaitsForACopyOnItsWayOut()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString tool = qEnvironmentVariable("MURVANE_INSTANCE_CLAIM");
        QVERIFY2(QFileInfo(tool).isExecutable(), "MURVANE_INSTANCE_CLAIM is not set");
        TempHome home;
        writeSettings();
        AppProcesses apps;
        QProcess ending;
        const auto stopEnding = qScopeGuard([&ending] { stopProcess(ending); });
        // Longer than a launch waits for an answer.
        ending.start(tool, {QStringLiteral("--end-slowly"), apps.runtime.filePath(QStringLiteral("murvane")),
                            QStringLiteral("5000")});
        QTRY_VERIFY(ending.canReadLine());
        QCOMPARE(ending.readLine(), QByteArray("held\n"));

        launchWaitsFor(apps, ending.processId(), [&] { QVERIFY(ending.waitForFinished(10000)); });
    }

    // A copy hung in its quit (the signal taken, then stopped) answers nothing, not even
    // "quitting": a launch waits for it all the same instead of giving up on a copy that does not
    // answer, and starts once it has ended.
    void aLaunchWaitsForACopyHungInItsQuit()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        TempHome home;
        writeSettings();
        AppProcesses apps;
        apps.environment.insert(QStringLiteral("MURVANE_TEST_HOLD_MAIN_MS"), QStringLiteral("3000"));
        QProcess &first = apps.start();
        QVERIFY(first.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(AppPaths::logFilePath()).contains(QStringLiteral("launch window:")), 15000);
        const auto pid = pid_t(first.processId());
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        // Its main thread held (the quit is not picked up), the signal taken, then stopped.
        QVERIFY(::kill(pid, SIGUSR2) == 0);
        QTest::qWait(300);
        QVERIFY(::kill(pid, SIGTERM) == 0);
        const QString lock = apps.runtime.filePath(QStringLiteral("murvane/instance.lock"));
        QVERIFY(QTest::qWaitFor([&] { return readAll(lock).contains(QLatin1String("quitting")); }, 2000));
        QVERIFY(::kill(pid, SIGSTOP) == 0);

        launchWaitsFor(apps, pid, [&] {
            // Past the time a launch waits for an answer.
            QTest::qWait(7000);
            QVERIFY(::kill(pid, SIGCONT) == 0);
            QVERIFY(first.waitForFinished(15000));
        });
    }

    // A sign-in callback too long to hand over is dropped, and the launch says just that: the
    // running copy is fine, is brought forward and goes on.
    void overlongCallbackIsDroppedTruthfully()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        TempHome home;
        writeSettings();
        AppProcesses apps;
        QProcess &first = apps.start();
        QVERIFY(first.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(AppPaths::logFilePath()).contains(QStringLiteral("launch window:")), 15000);

        QProcess second;
        second.setProgram(executable());
        second.setArguments({QStringLiteral("murvane://auth-callback?code=") + QString(5000, QLatin1Char('a'))});
        second.setProcessEnvironment(apps.environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start();
        QVERIFY(second.waitForFinished(15000));
        const QString said = QString::fromUtf8(second.readAll());
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(said.contains(QStringLiteral("longer than 4096 bytes and was dropped")), qPrintable(said));
        QVERIFY(!said.contains(QStringLiteral("does not answer")));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(AppPaths::logFilePath()).contains(QStringLiteral("asked to open the window")), 10000);
        QCOMPARE(first.state(), QProcess::Running);
    }

    // Things where the app reads at start that are not what they seem: an autostart entry that
    // would block or never end, and a system zone file (in a mount namespace of the app's own)
    // closing with a rule Qt would loop on. The window opens all the same, and the entry stays.
    void reachesItsWindowPastHostileFiles_data()
    {
        QTest::addColumn<int>("entry"); // an UnreadableFile, or -1
        QTest::addColumn<QString>("zone"); // what holds an unsound rule: a file in /etc, "TZ", or none
        QTest::newRow("autostart entry a FIFO") << int(UnreadableFile::fifo) << QString();
        QTest::newRow("autostart entry a link to /dev/zero") << int(UnreadableFile::linkToDevZero) << QString();
        QTest::newRow("autostart entry 50 MB") << int(UnreadableFile::tooLarge) << QString();
        QTest::newRow("/etc/localtime closing with month 13") << -1 << QStringLiteral("localtime");
        // /etc/localtime a plain copy, which names no zone: Qt reads the name in these, and takes
        // a name with no zone file for a rule.
        QTest::newRow("/etc/timezone a rule with month 13") << -1 << QStringLiteral("timezone");
        QTest::newRow("/etc/TZ a rule with month 13") << -1 << QStringLiteral("TZ");
        QTest::newRow("TZ a zoneinfo path whose name is a rule with month 13") << -1 << QStringLiteral("TZ path");
    }

    void reachesItsWindowPastHostileFiles()
    {
        QFETCH(int, entry);
        QFETCH(QString, zone);
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        TempHome home;
        writeSettings();
        const QString entryPath = AppPaths::autostartFilePath();
        if (entry >= 0)
            QVERIFY(plant(UnreadableFile(entry), entryPath));
        AppProcesses apps(QStringLiteral("xcb"));
        const QByteArray rule = "CET-1CEST,M13.5.0,M10.5.0/3";
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QFile berlin(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"));
        QVERIFY(berlin.open(QIODevice::ReadOnly));
        QByteArray bytes = berlin.readAll();
        QVERIFY(bytes.endsWith("\nCET-1CEST,M3.5.0,M10.5.0/3\n"));
        // The system's files in a mount namespace of the app's own.
        const auto startInNamespace = [&](const QString &script, const QStringList &values) {
            QStringList arguments{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private")};
            if (::geteuid() != 0)
                arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
            arguments << QStringLiteral("/bin/sh") << QStringLiteral("-c") << script + QStringLiteral(" && exec \"$0\"")
                      << executable() << values;
            apps.environment.remove(QStringLiteral("TZ"));
            apps.start(QStringLiteral("unshare"), arguments);
        };
        if (zone == QLatin1String("localtime")) {
            bytes.replace("\nCET-1CEST,M3.5.0,M10.5.0/3\n", "\n" + rule + "\n");
            const QString file = home.path() + QStringLiteral("/localtime");
            QVERIFY(write(file, bytes));
            // A link at /etc/localtime is followed: its zone file is covered too, as Qt reads it by name.
            startInNamespace(QStringLiteral("mount --bind \"$1\" /etc/localtime"), {file});
        } else if (zone == QLatin1String("timezone") || zone == QLatin1String("TZ")) {
            // Over the system's /etc: a plain copy of a sound zone file, and the name file.
            const QString upper = home.path() + QStringLiteral("/etc-upper");
            const QString work = home.path() + QStringLiteral("/etc-work");
            QVERIFY(QDir().mkpath(work));
            QVERIFY(write(upper + QStringLiteral("/localtime"), bytes));
            QVERIFY(write(upper + QLatin1Char('/') + zone, rule + "\n"));
            startInNamespace(QStringLiteral("mount -t overlay overlay -o \"lowerdir=/etc,upperdir=$1,workdir=$2\" /etc"),
                             {upper, work});
        } else if (zone == QLatin1String("TZ path")) {
            apps.environment.insert(QStringLiteral("TZ"), QLatin1Char(':') + home.path() + QStringLiteral("/zoneinfo/")
                                                              + QString::fromLatin1(rule));
            apps.start();
        } else {
            apps.start();
        }
        QProcess &app = *apps.processes.back();
        QVERIFY(app.waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        // What is judged is that the window comes at all (a hang never ends), not how fast: a busy
        // machine may take seconds.
        QVERIFY2(QTest::qWaitFor([&] { return !murvaneWindow().isEmpty() || app.state() == QProcess::NotRunning; }, 20000)
                     && app.state() == QProcess::Running,
                 qPrintable(QStringLiteral("no window after %1 ms").arg(clock.elapsed())));
        if (entry >= 0)
            QVERIFY(isIntact(UnreadableFile(entry), entryPath));
    }

    // Started again while it runs, the app brings its window in front of the window the user is in;
    // started again at login (the autostart entry beside a session manager's restore), it leaves
    // the keyboard where the user types.
    void aSecondStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("forward"); // the window comes forward
        QTest::newRow("from the menu") << QStringList{} << true;
        QTest::newRow("at login") << QStringList{QStringLiteral("--autostart")} << false;
        QTest::newRow("session restored") << QStringList{QStringLiteral("-session"), QStringLiteral("10d2f4a7_1")} << false;
    }
    void aSecondStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, forward);
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        TempHome home;
        writeSettings();
        AppProcesses apps(QStringLiteral("xcb"));
        QProcess &first = apps.start();
        QVERIFY(first.waitForStarted(5000));

        // No tray on this desktop: the window opens at launch.
        QString window;
        QVERIFY(QTest::qWaitFor([&] { return !(window = murvaneWindow()).isEmpty(); }, 20000));

        TextWindowProcess other;
        QVERIFY(other.start());
        const QString typing = activeWindow();
        QVERIFY(typing != window);

        QProcess &second = apps.start(executable(), arguments);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        if (forward) {
            QVERIFY(QTest::qWaitFor([&] { return activeWindow() == window; }, 10000));
        } else {
            const QString text = QStringLiteral("typed while Murvane started again at login");
            QVERIFY(runCommand(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                           QStringLiteral("20"), text}));
            QTRY_COMPARE_WITH_TIMEOUT(other.fieldText(), text, 10000);
            QCOMPARE(activeWindow(), typing);
            // Nothing was asked of the copy that runs (it logs a request as it answers it).
            QVERIFY(!readAll(AppPaths::logFilePath()).contains(QStringLiteral("asked to open the window")));
        }
        QCOMPARE(first.state(), QProcess::Running);
    }

    // A login start while the user types elsewhere leaves the keyboard there, whenever its window
    // opens: on a desktop without a tray once the wait for one is over, ten seconds into the
    // session; at the first login after installing (no settings yet), at once. Every key typed
    // lands where the user types.
    void aLoginStartTakesNoKeyboard_data()
    {
        QTest::addColumn<bool>("ranBefore"); // the settings name this version as the last one run
        QTest::newRow("no tray, this version ran before") << true;
        QTest::newRow("first login, no settings yet") << false;
    }
    void aLoginStartTakesNoKeyboard()
    {
        QFETCH(bool, ranBefore);
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        TempHome home;
        if (ranBefore) {
            // A login start opens no window of its own accord then, only for want of a tray.
            QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
            QFile settings(AppPaths::settingsFilePath());
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(QStringLiteral(R"({"launchAtLogin": false, "lastRunAppVersion": "%1"})")
                               .arg(AppVersion::versionString(AppVersion::buildInfo()))
                               .toUtf8());
        }

        TextWindowProcess other;
        QVERIFY(other.start());
        const QString typing = activeWindow();
        AppProcesses apps(QStringLiteral("xcb"));
        QProcess &app = apps.start(executable(), {QStringLiteral("--autostart")});
        QVERIFY(app.waitForStarted(5000));
        if (ranBefore)
            QTRY_VERIFY_WITH_TIMEOUT(readAll(AppPaths::logFilePath()).contains(QStringLiteral("launch window: no tray came")),
                                     30000);
        QVERIFY(QTest::qWaitFor([] { return !murvaneWindow().isEmpty(); }, 20000));
        if (!ranBefore)
            QVERIFY(readAll(AppPaths::logFilePath()).contains(QStringLiteral("lastRun=none")));
        const QString text = QStringLiteral("typed at login while Murvane opened its window");
        QVERIFY(runCommand(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                       QStringLiteral("20"), text}));
        QTRY_COMPARE_WITH_TIMEOUT(other.fieldText(), text, 10000);
        QCOMPARE(activeWindow(), typing);
        QCOMPARE(app.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(MurvaneExecutableTest)
#include "MurvaneExecutableTest.moc"
