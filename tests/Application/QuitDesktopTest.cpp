// The real executable quitting on a desktop. By SIGTERM while its main thread is held (a test
// build's hook holds it, as drawing a window on a loaded machine does): the user's clipboard is
// handed on without waiting for the main thread, the queued writes are on disk, the app still
// ends on its own within the bound once the main thread is free, and the status is 0; a launch
// that lands meanwhile is told the app is quitting and starts once it is gone. And the X server going away under it (a
// logout's last step) ends it without a crash, its files written.
#include "Application/QuitOnSignal.h"
#include "Support/AppPaths.h"
#include "Support/AppVersion.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/TempHome.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace murvane;
using namespace murvane::test;

namespace {

const QString usersText = QStringLiteral("what the user copied \u00e9");

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the clipboard holds, as another program reads it (never while this process owns it).
QString clipboardText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForFinished(5000)) {
        stopProcess(xclip);
        return {};
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// A home with settings that keep a launch quiet, and a runtime folder of the test's own (where the
// single-instance lock lives).
struct AppHome {
    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    AppHome()
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
        QFile settings(AppPaths::settingsFilePath());
        if (settings.open(QIODevice::WriteOnly))
            settings.write(R"({"launchAtLogin": false})");
    }

    void start(QProcess &app, const QStringList &arguments = {}) const
    {
        app.setProgram(executable());
        app.setArguments(arguments);
        app.setProcessEnvironment(environment);
        app.start();
    }

    QString log() const { return readAll(AppPaths::logFilePath()); }
};

// A display of the test's own, which goes away as a session's does at logout; its name.
QString startDisplay(QProcess &server)
{
    // Audited: the server says on stderr which process each connection it took came from.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-audit"), QStringLiteral("4")});
    if (!QTest::qWaitFor([&server] { return server.canReadLine(); }, 15000))
        return {};
    return QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
}

// Whether the server took a connection from process `pid` (its audit lines, once it has ended).
bool serverTookConnectionFrom(QProcess &server, qint64 pid)
{
    const QByteArray said = server.readAllStandardError();
    return said.contains(" connected from ") && said.contains("pid=" + QByteArray::number(pid) + " )");
}

bool waitForLine(QProcess &process, QByteArray &seen, const QByteArray &line, int timeoutMs)
{
    return QTest::qWaitFor([&] {
        seen += process.readAllStandardError();
        return seen.contains(line) || process.state() == QProcess::NotRunning;
    }, timeoutMs) && seen.contains(line);
}

} // namespace

class QuitDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void signalWhileTheMainThreadIsHeld()
    {
        AppHome home;
        home.environment.insert(QStringLiteral("MURVANE_TEST_HOLD_MAIN_MS"), QStringLiteral("2000"));
        home.environment.insert(QStringLiteral("MURVANE_TEST_CLIPBOARD"), usersText);
        // A login launch of a version run before draws nothing (the window waits 10 s for a tray):
        // the hold below is the only one. Drawing the window that a first launch opens holds the
        // main thread too, for seconds on a loaded machine.
        QFile settings(AppPaths::settingsFilePath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral(R"({"launchAtLogin": false, "lastRunAppVersion": "%1"})")
                           .arg(AppVersion::current())
                           .toUtf8());
        settings.close();
        QProcess app;
        const auto stopApp = qScopeGuard([&app] { stopProcess(app); });
        home.start(app, {QStringLiteral("--autostart")});
        QVERIFY(app.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(home.log().contains(QStringLiteral("launch window:")), 30000);

        QByteArray errors;
        ::kill(pid_t(app.processId()), SIGUSR2);
        QVERIFY2(waitForLine(app, errors, "main thread held", 10000), errors.constData());
        QElapsedTimer quit;
        quit.start();
        ::kill(pid_t(app.processId()), SIGTERM);
        // A launch while the first still runs, held: it is told so, and runs once the first is gone.
        QProcess second;
        const auto stopSecond = qScopeGuard([&second] { stopProcess(second); });
        home.start(second);
        // A loaded machine's kernel may take seconds to tear the ended process down, so the wall clock
        // does not judge the quit: its backstop would have cut it at the bound, and nothing was cut.
        QVERIFY(app.waitForFinished(30000));
        const qint64 endedMs = quit.elapsed();
        errors += app.readAllStandardError();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(clipboardText(), usersText);
        QVERIFY(readAll(home.home.dataHome() + QStringLiteral("/Murvane/history.json"))
                    .contains(QStringLiteral("written just before the quit")));
        const QString log = home.log();
        // From the quit on: the message of a failed check is cut short.
        const QString quitLog = log.mid(std::max<qsizetype>(log.indexOf(QStringLiteral("quit:")) - 200, 0));
        QVERIFY2(log.contains(QStringLiteral("quit: the main thread had not taken the request after")), qPrintable(quitLog));
        QVERIFY2(log.contains(QStringLiteral("handed on from the signal's thread after")), qPrintable(quitLog));
        QVERIFY2(log.contains(QStringLiteral(" ms (kept)")), qPrintable(quitLog));
        // Held for less than the bound: its own quit ran once it was free, and nothing was cut.
        QVERIFY2(!log.contains(QStringLiteral("ended at once")), qPrintable(quitLog));

        QVERIFY(second.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(home.log().count(QStringLiteral(" started (pid ")), 2, 30000);
        QVERIFY(home.log().contains(QStringLiteral(" started (pid %1,").arg(second.processId())));
        QCOMPARE(second.state(), QProcess::Running);
        qInfo("gone %lld ms after SIGTERM with its main thread held", endedMs);

        // The keeper gives way to the next owner (and ends).
        QGuiApplication::clipboard()->setText(QStringLiteral("next"));
        QTRY_VERIFY(QGuiApplication::clipboard()->ownsClipboard());
        QGuiApplication::clipboard()->clear();
    }

    // Runs MURVANE_DISPLAY_LOSS_RUNS times (3 unless set).
    void theDisplayGoingAwayEndsWithoutACrash()
    {
        AppHome home;
        const int runs = qEnvironmentVariableIsSet("MURVANE_DISPLAY_LOSS_RUNS")
                             ? qEnvironmentVariableIntValue("MURVANE_DISPLAY_LOSS_RUNS")
                             : 3;
        for (int run = 1; run <= runs; ++run) {
            // A display of this run's own, which goes away as a session's does at logout.
            QProcess server;
            const auto stopServer = qScopeGuard([&server] { stopProcess(server); });
            const QString display = startDisplay(server);
            QVERIFY(!display.isEmpty());

            const int startedBefore = home.log().count(QStringLiteral(" started (pid "));
            home.environment.insert(QStringLiteral("DISPLAY"), display);
            QProcess app;
            const auto stopApp = qScopeGuard([&app] { stopProcess(app); });
            home.start(app);
            QVERIFY(app.waitForStarted(5000));
            // Its window open: no tray on this display.
            QTRY_VERIFY_WITH_TIMEOUT(home.log().count(QStringLiteral("launch window:")) == startedBefore + 1, 30000);
            QTest::qWait(300);

            server.terminate();
            QVERIFY2(app.waitForFinished(10000), qPrintable(QStringLiteral("run %1: still running").arg(run)));
            const QString errors = QString::fromUtf8(app.readAllStandardError());
            QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0,
                     qPrintable(QStringLiteral("run %1: status %2, %3\n%4")
                                    .arg(run)
                                    .arg(app.exitCode())
                                    .arg(app.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                                 : QStringLiteral("exited"))
                                    .arg(errors)));
            QCOMPARE(home.log().count(QStringLiteral("the X server went away; ending")), run);
        }
    }

    // A logout while the app starts: the X server goes before, while or just after the app
    // connects. However far it got, it ends with status 0 and one log line, never in Qt's abort;
    // one gone before the app could reach it at all never ran the app, which says which display
    // it could not reach and ends with status 1 (a launcher must not see success).
    void theDisplayGoingAwayDuringStartUp_data()
    {
        QTest::addColumn<int>("afterMs"); // -1: gone before the launch
        QTest::newRow("gone before") << -1;
        for (const int ms : {0, 30, 80, 150, 300, 600})
            QTest::addRow("after %d ms", ms) << ms;
    }
    void theDisplayGoingAwayDuringStartUp()
    {
        QFETCH(int, afterMs);
        AppHome home;
        QProcess server;
        const auto stopServer = qScopeGuard([&server] { stopProcess(server); });
        const QString display = startDisplay(server);
        QVERIFY(!display.isEmpty());
        if (afterMs < 0) {
            server.terminate();
            QVERIFY(server.waitForFinished(10000));
        }
        home.environment.insert(QStringLiteral("DISPLAY"), display);
        QProcess app;
        const auto stopApp = qScopeGuard([&app] { stopProcess(app); });
        home.start(app);
        QVERIFY(app.waitForStarted(5000));
        const qint64 pid = app.processId();
        if (afterMs >= 0) {
            if (afterMs > 0)
                QTest::qWait(afterMs);
            server.terminate();
        }
        QVERIFY2(app.waitForFinished(15000), "still running");
        QVERIFY(server.state() == QProcess::NotRunning || server.waitForFinished(10000));
        // Whether the app had connected before the server went: the server's word, not the app's.
        const bool connected = serverTookConnectionFrom(server, pid);
        QVERIFY(afterMs >= 0 || !connected);
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        const QString status = QStringLiteral("status %1, %2\n%3")
                                   .arg(app.exitCode())
                                   .arg(app.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                                : QStringLiteral("exited"))
                                   .arg(errors);
        QVERIFY2(app.exitStatus() == QProcess::NormalExit, qPrintable(status));
        // Gone before the app's first connection (always so for "gone before"): the app never ran,
        // and only then is it a failure to connect.
        const QString unreachable = QStringLiteral("Murvane could not connect to the X display \"%1\"").arg(display);
        if (!connected) {
            QVERIFY2(app.exitCode() == 1 && errors.startsWith(unreachable), qPrintable(status));
            QCOMPARE(home.log().count(QStringLiteral("the X server went away; ending")), 0);
            return;
        }
        // Connected: whatever it was doing, the display went away under a running app.
        QVERIFY2(app.exitCode() == 0, qPrintable(status));
        QCOMPARE(home.log().count(QStringLiteral("the X server went away; ending")), 1);
        QVERIFY2(!errors.contains(QStringLiteral("Reinstalling")) && !errors.contains(QStringLiteral("could not connect")),
                 qPrintable(errors));
    }
};

int main(int argc, char **argv)
{
    // The build runs every test offscreen; the clipboard needs the real display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QuitDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QuitDesktopTest.moc"
