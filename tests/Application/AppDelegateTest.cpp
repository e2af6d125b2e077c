// The launch sequence on fakes: when the window opens and on which section, requests that come
// before the window can open, reopening, and the one relaunch after an accessibility grant.
#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "App/PermissionsManager.h"
#include "Application/AppDelegate.h"
#include "Application/InstanceGuard.h"
#include "Application/LaunchWindowPolicy.h"
#include "MainWindow/MainWindowRouter.h"
#include "Settings/Preferences.h"
#include "Support/UserEnvironment.h"
#include "testlib/FakePlatform.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

const PermissionsSnapshot allGranted{PermissionStatus::granted, PermissionStatus::granted, PermissionStatus::granted};

// One launch of the delegate on fakes, with a clock and a relaunch the test controls.
struct Launch {
    TempHome home; // first: outlives everything that writes files
    FakePlatform platform;
    // The delegate reads the time only through environment.now, so tests move this field forward
    // by hand to place an accessibility notice before or after the grace period that follows
    // launch.
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    // Returned by environment.trayShown; windowAtLaunch sets it to false to show that a login-item
    // launch with no tray still opens the window.
    bool tray = true;
    int opens = 0;
    int activations = 0;
    // Every path handed to environment.startRelaunch, in call order; relaunchAfterTheGrant expects
    // exactly one entry, the executable, and relaunchWithoutAPath expects none.
    QStringList relaunched;
    int quits = 0;
    QString executable = QStringLiteral("/opt/murvane/bin/murvane");
    // Declared before delegate, so the delegate, which is built on *root, is destroyed first.
    std::unique_ptr<AppRoot> root;
    std::unique_ptr<AppDelegate> delegate;

    // Wires each environment callback to a field of this struct and creates a fresh root and
    // delegate, replacing any earlier pair. The lambdas capture this, so a Launch must outlive its
    // delegate. The autostart flag stands for a launch as a login item in windowAtLaunch.
    AppDelegate &build(bool autostart = false)
    {
        AppRoot::Options options;
        options.autostart = autostart;
        options.withShell = false;
        AppDelegate::Environment environment;
        environment.now = [this] { return now; };
        // An empty optional means the start succeeded, the same result the system environment
        // gives in relaunchCommandKeepsThePathWhole.
        environment.startRelaunch = [this](const QString &path) -> std::optional<QString> {
            relaunched << path;
            return std::nullopt;
        };
        environment.quit = [this] { ++quits; };
        environment.trayShown = [this] { return tray; };
        environment.executablePath = executable;
        root = std::make_unique<AppRoot>(platform.backends(), options);
        delegate = std::make_unique<AppDelegate>(*root, environment);
        return *delegate;
    }

    // Until these actions are set, an open request can only be recorded as pending. Setting the
    // open action delivers that request, which is why openRequests sees opens reach 1 right after
    // this call.
    void registerWindow()
    {
        delegate->setOpenMainWindowAction([this] { ++opens; });
        delegate->setActivateAction([this] { ++activations; });
    }

    // The usual order is will-finish, then did-finish, with the window actions registered last.
    // Tests that must change preferences or read pendingOpen between these steps call build and
    // the delegate methods themselves.
    void launch(bool autostart = false)
    {
        build(autostart);
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        registerWindow();
    }

    // Substring match over every log entry; after logSink->clear() only newer messages can match.
    bool logged(const QString &text) const
    {
        for (const auto &entry : platform.logSink->entries()) {
            if (entry.message.contains(text))
                return true;
        }
        return false;
    }
};

// The running build in the "version (build)" form that policies checks; windowAtLaunch compares
// lastRun against it.
QString currentVersion()
{
    return LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo());
}

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private slots:
    // The running list is checked against our own id 42. Any other id means a duplicate, as in
    // {42, 7} or {7}, while an empty list or one holding only 42 does not.
    void policies_data()
    {
        QTest::addColumn<QList<qint32>>("running");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("only this copy") << QList<qint32>{42} << false;
        QTest::newRow("none listed") << QList<qint32>{} << false;
        QTest::newRow("another copy") << QList<qint32>{42, 7} << true;
        QTest::newRow("another alone") << QList<qint32>{7} << true;
    }

    void policies()
    {
        QFETCH(QList<qint32>, running);
        QFETCH(bool, duplicate);
        QCOMPARE(InstanceGuard::shouldTerminateAsDuplicate(running, 42), duplicate);

        const QVariantMap info{{QStringLiteral("version"), QStringLiteral("1.4")},
                               {QStringLiteral("build"), QStringLiteral("88")}};
        QCOMPARE(LaunchWindowPolicy::versionString(info), QStringLiteral("1.4 (88)"));
        // A missing map, or values that are not strings, turns both parts into "?"; for example,
        // version given as the number 14 yields "? (?)".
        QCOMPARE(LaunchWindowPolicy::versionString(std::nullopt), QStringLiteral("? (?)"));
        const QVariantMap notStrings{{QStringLiteral("version"), 14}};
        QCOMPARE(LaunchWindowPolicy::versionString(notStrings), QStringLiteral("? (?)"));
    }

    void windowAtLaunch_data()
    {
        QTest::addColumn<bool>("loginItem");
        QTest::addColumn<QString>("lastRun"); // empty: never ran
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("microphoneGranted");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<SidebarSection>("section");

        // With the current version as lastRun a launch looks unchanged, so the other columns
        // decide. Only a login-item launch of the same version, with a tray and a granted
        // microphone, stays closed; each other row changes one of these and opens.
        const QString same = currentVersion();
        QTest::newRow("started by the user") << false << same << true << true << true << SidebarSection::home;
        QTest::newRow("login item, same version") << true << same << true << true << false << SidebarSection::home;
        QTest::newRow("login item after an update") << true << "0.9 (1)" << true << true << true << SidebarSection::home;
        QTest::newRow("login item, first launch") << true << QString() << true << true << true << SidebarSection::home;
        QTest::newRow("login item, no tray") << true << same << false << true << true << SidebarSection::home;
        QTest::newRow("permissions incomplete")
            << true << same << true << false << true << SidebarSection::permissions;
    }

    void windowAtLaunch()
    {
        QFETCH(bool, loginItem);
        QFETCH(QString, lastRun);
        QFETCH(bool, tray);
        QFETCH(bool, microphoneGranted);
        QFETCH(bool, opens);
        QFETCH(SidebarSection, section);

        Launch launch;
        launch.tray = tray;
        if (!microphoneGranted)
            launch.platform.permissionChecker->statuses.microphone = PermissionStatus::denied;
        AppDelegate &delegate = launch.build(loginItem);
        // An empty lastRun leaves the preference unset, which stands for a first launch and is
        // logged as "none".
        if (!lastRun.isEmpty())
            launch.delegate->root().preferences().setLastRunAppVersion(lastRun);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        // Read before registerWindow, because registering delivers the pending open and clears it.
        QCOMPARE(delegate.pendingOpen(), opens);
        launch.registerWindow();

        // At most one opening, also when the onboarding already asked for the window.
        QCOMPARE(launch.opens, opens ? 1 : 0);
        QCOMPARE(delegate.root().mainRouter().selection(), section);
        // Every launch stores the running version, so the next launch compares against it whatever
        // this one decided.
        QCOMPARE(delegate.root().preferences().lastRunAppVersion(), std::optional<QString>(currentVersion()));
        QVERIFY(launch.logged(QStringLiteral("launch window: loginItem=%1 lastRun=%2 current=%3")
                                  .arg(loginItem ? QStringLiteral("true") : QStringLiteral("false"),
                                       lastRun.isEmpty() ? QStringLiteral("none") : lastRun, currentVersion())));
        QVERIFY(delegate.coordinator());
    }

    void openRequests()
    {
        Launch launch;
        AppDelegate &delegate = launch.build();

        // Before the window can open the request waits, with its section already chosen.
        delegate.openMainWindow(SidebarSection::settings);
        QVERIFY(delegate.pendingOpen());
        QCOMPARE(delegate.root().mainRouter().selection(), SidebarSection::settings);
        launch.registerWindow();
        QCOMPARE(launch.opens, 1);
        QVERIFY(!delegate.pendingOpen());

        // Without a section the current one stays; the router reports real changes only.
        QSignalSpy selection(&delegate.root().mainRouter(), &MainWindowRouter::selectionChanged);
        // Neither call changes the section: nullopt keeps settings, and settings again is no
        // change. Each call still runs the open action, so opens goes from 1 to 3.
        delegate.openMainWindow(std::nullopt);
        delegate.openMainWindow(SidebarSection::settings);
        QCOMPARE(selection.count(), 0);
        QCOMPARE(launch.opens, 3);

        // Started again: a hidden window opens, a shown one is only brought forward.
        QVERIFY(delegate.applicationShouldHandleReopen(false));
        QCOMPARE(launch.opens, 4);
        QVERIFY(delegate.applicationShouldHandleReopen(true));
        QCOMPARE(launch.opens, 4);
        QCOMPARE(launch.activations, 2);
    }

    void accessibilityGrantedAtLaunch()
    {
        Launch launch;
        launch.launch();
        // Accessibility granted at start arms no watch, so a grant notice a minute later must not
        // relaunch.
        QVERIFY(!launch.delegate->isAccessibilityWatchArmed());
        QVERIFY(launch.logged(QStringLiteral("accessibility-relaunch observer NOT armed (already granted at launch)")));
        launch.now = launch.now.addSecs(60);
        launch.platform.accessibilityBus->announce(true);
        // A short wait lets queued handling run before the test asserts that nothing happened.
        QTest::qWait(20);
        QVERIFY(launch.relaunched.isEmpty());
    }

    void relaunchAfterTheGrant_data()
    {
        QTest::addColumn<bool>("installs");
        QTest::newRow("key watch installs in-process") << true;
        QTest::newRow("key watch fails: relaunch") << false;
    }

    void relaunchAfterTheGrant()
    {
        QFETCH(bool, installs);
        Launch launch;
        // Denied accessibility arms the watch and selects the permissions section. The failing key
        // source keeps the in-process install from succeeding, so only the relaunch path remains.
        launch.platform.permissionChecker->statuses.accessibility = PermissionStatus::denied;
        launch.platform.keySource->failsToStart = true;
        launch.launch();
        AppDelegate &delegate = *launch.delegate;
        QVERIFY(delegate.isAccessibilityWatchArmed());
        QCOMPARE(delegate.root().mainRouter().selection(), SidebarSection::permissions);

        // The grant within the first 3 s never relaunches, even when the install fails.
        launch.platform.permissionChecker->statuses.accessibility = PermissionStatus::granted;
        // 2.9 s after launch is still inside the first 3 s, so this notice is dropped even though
        // the install would fail.
        launch.now = launch.now.addMSecs(2900);
        launch.platform.accessibilityBus->announce(true);
        QTest::qWait(20);
        QVERIFY(launch.relaunched.isEmpty());

        // From here on the install result decides: a working key source is used in-process and the
        // watch stays armed, while a failing one leads to one relaunch and one quit.
        launch.platform.keySource->failsToStart = !installs;
        // Now 12.9 s after launch, past the grace period.
        launch.now = launch.now.addSecs(10);
        launch.platform.accessibilityBus->announce(true);
        if (installs) {
            QTRY_VERIFY(launch.logged(QStringLiteral("tap installed in-process — skipping auto-relaunch")));
            QVERIFY(delegate.isAccessibilityWatchArmed());
            QCOMPARE(launch.quits, 0);
            return;
        }
        // Polled, because the relaunch and quit are carried out after the notice rather than
        // inside announce.
        QTRY_COMPARE(launch.quits, 1);
        QCOMPARE(launch.relaunched, QStringList{launch.executable});
        QVERIFY(!delegate.isAccessibilityWatchArmed());
        // The watch is disarmed and the relaunch is marked as scheduled, which is why the next
        // notice is ignored.
        QVERIFY(delegate.didScheduleRelaunch());

        // Once per run: later notices are not handled.
        launch.platform.accessibilityBus->announce(true);
        QTest::qWait(20);
        QCOMPARE(launch.relaunched.size(), 1);
    }

    void relaunchWithoutAPath()
    {
        Launch launch;
        // An empty executable path makes the relaunch stop after logging, with no start and no
        // quit.
        launch.executable.clear();
        launch.platform.permissionChecker->statuses.accessibility = PermissionStatus::denied;
        launch.platform.keySource->failsToStart = true;
        launch.launch();
        launch.platform.permissionChecker->statuses.accessibility = PermissionStatus::granted;
        launch.now = launch.now.addSecs(10);
        launch.platform.accessibilityBus->announce(true);
        QTRY_VERIFY(launch.logged(QStringLiteral("auto-relaunch aborted: empty bundlePath")));
        // The extra wait after the log line would still catch a late start or quit.
        QTest::qWait(20);
        QCOMPARE(launch.quits, 0);
        QVERIFY(launch.relaunched.isEmpty());
    }

    // The key follows input monitoring: granted while the app runs, it is watched without a restart.
    void permissionHookActivatesDictation()
    {
        Launch launch;
        launch.platform.permissionChecker->statuses.inputMonitoring = PermissionStatus::denied;
        launch.launch();
        QVERIFY(!launch.root->dictation().isActive());
        QCOMPARE(launch.root->appState().keyWatch(), KeyWatch::needsInputMonitoring);
        // Clearing the log makes sure the expected message comes from the refresh below and not
        // from launch.
        launch.platform.logSink->clear();
        launch.platform.permissionChecker->statuses.inputMonitoring = PermissionStatus::granted;
        // The refresh re-reads the checker, which now reports a grant. Dictation then becomes
        // active and the key is watched everywhere without a relaunch.
        launch.root->permissions().refresh();
        QTRY_VERIFY(launch.logged(QStringLiteral("input monitoring granted → in-process key watch OK")));
        QVERIFY(launch.root->dictation().isActive());
        QCOMPARE(launch.root->appState().keyWatch(), KeyWatch::everywhere);
    }

    // The shell gets the path as its own argument: quotes, blanks and $( ) in it are never run.
    // The new copy starts in the user's environment, not with what this one set for itself.
    void relaunchCommandKeepsThePathWhole()
    {
        // Set only in this process; the child must not inherit it.
        UserEnvironment::setForThisProcess("MURVANE_OWN_FOR_THIS_RUN", "1");
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("started"));
        // The shell starts in the test's folder, where an injected command would leave its file.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
        const QString injected = dir.filePath(QStringLiteral("injected"));
        // The name holds an apostrophe, double quotes, $( ) and backticks. Any unquoted use of it
        // by the shell would run touch in the current folder and create the injected file.
        const QString path = dir.filePath(QStringLiteral("my app's \"copy\" $(touch injected) `touch injected`"));
        QFile script(path);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script dumps its environment to marker.part and then renames it, so the marker only
        // appears once it is fully written.
        script.write(QStringLiteral("#!/bin/sh\nenv > '%1.part' && mv '%1.part' '%1'\n").arg(marker).toUtf8());
        script.close();
        // Made executable by its owner so it can be started directly by its path.
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        const AppDelegate::Environment system = AppDelegate::Environment::system(path);
        QCOMPARE(system.startRelaunch(path), std::optional<QString>());
        // Long timeout, because the script runs as a separate process started through the shell.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        QVERIFY(!QFileInfo::exists(injected));
        QFile environment(marker);
        QVERIFY(environment.open(QIODevice::ReadOnly));
        const QByteArray variables = environment.readAll();
        // HOME shows that the child got a user environment, and the missing variable shows it did
        // not get this process's own additions.
        QVERIFY(variables.contains("HOME="));
        QVERIFY(!variables.contains("MURVANE_OWN_FOR_THIS_RUN"));
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
