/*
 * Drives a PermissionsWatch over a PermissionsManager whose readings come from a scripted fake
 * checker. It checks the rows the watch exposes, when it announces that every permission has
 * become granted, and how it takes and releases the manager's polling. Each test sets the fake's
 * statuses and attaches the manager with setPermissions. It then starts the watch, either through
 * start() or through componentComplete() followed by setActive(), and calls manager.refresh() to
 * push a new snapshot through. Poll holding is observed through pollHolders() and
 * autoRefreshInterval(), so starting, stopping, hiding and destroying the watch each show up as a
 * count change.
 */
#include "MainWindow/PermissionsWatch.h"
#include "testlib/FakePermissionChecker.h"
#include "testlib/TempHome.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

// The TempHome member lives as long as the test object, so every slot runs with it in place.
class PermissionsWatchTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

    // Reduces the rows to their granted flags in row order, so one list comparison checks all
    // three rows at once; a row without the key reads as false, since an invalid QVariant converts
    // to false.
    static QList<bool> granted(const PermissionsWatch &watch)
    {
        QList<bool> list;
        for (const QVariant &row : watch.rows())
            list << row.toMap().value(QStringLiteral("granted")).toBool();
        return list;
    }

private slots:
    // Rows in the order microphone, input monitoring, accessibility, following the snapshot; the
    // move-on signal comes only from a change that makes all three granted.
    void rowsFollowAndAllGrantedIsAnnouncedOnChange()
    {
        auto checker = std::make_shared<test::FakePermissionChecker>();
        // Filled in row order: microphone granted, input monitoring denied, accessibility not
        // determined, which gives {true, false, false} below; notDetermined counts as not granted.
        checker->statuses = {PermissionStatus::granted, PermissionStatus::denied, PermissionStatus::notDetermined};
        PermissionsManager manager(checker, nullptr);
        PermissionsWatch watch;
        watch.setPermissions(&manager);
        // The spy exists before start(), so an announcement made while starting would also be
        // counted.
        QSignalSpy done(&watch, &PermissionsWatch::allGrantedByChange);

        // Starting takes exactly one poll hold and reads the rows at once, with no refresh needed.
        watch.start();
        QCOMPARE(manager.pollHolders(), 1);
        QCOMPARE(granted(watch), (QList<bool>{true, false, false}));

        checker->statuses.inputMonitoring = PermissionStatus::granted;
        // refresh() delivers the new snapshot synchronously; the rows follow without any
        // event-loop wait.
        manager.refresh();
        QCOMPARE(granted(watch), (QList<bool>{true, true, false}));
        // Two of three granted is not enough to announce.
        QCOMPARE(done.size(), 0);

        checker->statuses.accessibility = PermissionStatus::granted;
        manager.refresh();
        // The third grant produces exactly one announcement.
        QCOMPARE(done.size(), 1);
        QVERIFY(watch.allGranted());

        // Revoked: the row goes back, nothing else happens.
        checker->statuses.accessibility = PermissionStatus::denied;
        manager.refresh();
        // Still 1: a revocation after the announcement emits nothing more.
        QCOMPARE(done.size(), 1);
        QVERIFY(!watch.allGranted());

        watch.stop();
        QCOMPARE(manager.pollHolders(), 0);
        QCOMPARE(manager.autoRefreshInterval(), 0);
    }

    // Out of sight (minimized, covered) the polling is let go; seen again, it is held and reads at
    // once, so a grant made meanwhile still moves the screen on.
    void pollsOnlyWhileSeen()
    {
        auto checker = std::make_shared<test::FakePermissionChecker>();
        checker->statuses.microphone = PermissionStatus::granted;
        checker->statuses.inputMonitoring = PermissionStatus::granted;
        checker->statuses.accessibility = PermissionStatus::denied;
        PermissionsManager manager(checker, nullptr);
        PermissionsWatch watch;
        watch.setPermissions(&manager);
        QSignalSpy done(&watch, &PermissionsWatch::allGrantedByChange);
        watch.setActive(false);
        watch.componentComplete();
        QCOMPARE(manager.pollHolders(), 0);
        watch.setActive(true);
        QCOMPARE(manager.pollHolders(), 1);
        watch.setActive(false);
        QCOMPARE(manager.pollHolders(), 0);
        QCOMPARE(manager.autoRefreshInterval(), 0);

        // The grant happens while nothing polls and no refresh() is called; reactivating reads at
        // once and counts it as a change from the earlier denied snapshot.
        checker->statuses.accessibility = PermissionStatus::granted;
        watch.setActive(true);
        QCOMPARE(done.size(), 1);
    }

    // Keys seen and posted through XWayland only: the rows say where they work and what makes them
    // whole, and offer the explanation; the screen moves on once they work everywhere.
    void x11WindowsOnlyRowsAskForMore()
    {
        auto checker = std::make_shared<test::FakePermissionChecker>();
        // Statuses stay at the fake's defaults (all granted, as the last test shows); only the
        // narrow scope keeps rows 1 and 2 from counting as granted.
        checker->statuses.inputMonitoringScope = PermissionScope::x11WindowsOnly;
        checker->statuses.accessibilityScope = PermissionScope::x11WindowsOnly;
        PermissionsManager manager(checker, nullptr);
        PermissionsWatch watch;
        watch.setPermissions(&manager);
        QSignalSpy done(&watch, &PermissionsWatch::allGrantedByChange);
        watch.start();

        QCOMPARE(granted(watch), (QList<bool>{true, false, false}));
        // Row 1 is input monitoring, following the fixed row order.
        const QVariantMap input = watch.rows().at(1).toMap();
        QVERIFY(input.value(QStringLiteral("x11WindowsOnly")).toBool());
        // The row text is the same static helper's output, so the test and the page read one
        // source.
        QCOMPARE(input.value(QStringLiteral("description")).toString(),
                 PermissionsWatch::x11WindowsOnlyDescription(PrivacyPane::inputMonitoring));
        QVERIFY(input.value(QStringLiteral("description")).toString().contains(QStringLiteral("input group")));
        QVERIFY(watch.rows().at(2).toMap().value(QStringLiteral("description")).toString().contains(
            QStringLiteral("uinput")));

        checker->statuses.inputMonitoringScope = PermissionScope::everywhere;
        checker->statuses.accessibilityScope = PermissionScope::everywhere;
        manager.refresh();
        QCOMPARE(granted(watch), (QList<bool>{true, true, true}));
        QCOMPARE(watch.rows().at(1).toMap().value(QStringLiteral("description")).toString(),
                 QStringLiteral("Notices the dictation key in any app."));
        QCOMPARE(done.size(), 1);
    }

    // A watch that finds everything granted at start reports allGranted but never announces it,
    // because no change led there.
    void alreadyGrantedAtStartDoesNotMoveOn()
    {
        auto checker = std::make_shared<test::FakePermissionChecker>();
        PermissionsManager manager(checker, nullptr);
        {
            PermissionsWatch watch;
            watch.setPermissions(&manager);
            QSignalSpy spy(&watch, &PermissionsWatch::allGrantedByChange);
            watch.start();
            QVERIFY(watch.allGranted());
            QCOMPARE(spy.size(), 0);
            QCOMPARE(manager.pollHolders(), 1);
        }
        QCOMPARE(manager.pollHolders(), 0); // the watch lets go when it goes
    }

    void openShowsTheLinuxExplanation()
    {
        auto checker = std::make_shared<test::FakePermissionChecker>();
        PermissionsManager manager(checker, nullptr);
        PermissionsWatch watch;
        watch.setPermissions(&manager);
        // The request is observed on the manager, not on the watch.
        QSignalSpy asked(&manager, &PermissionsManager::privacyPaneRequested);

        // open() takes the pane as an int, asks the manager for that pane once, and fills the
        // explanation title and text.
        watch.open(int(PrivacyPane::inputMonitoring));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(watch.explanationTitle(), QStringLiteral("Input Monitoring"));
        QVERIFY(watch.explanation().contains(QStringLiteral("input")));
        watch.closeExplanation();
        QVERIFY(watch.explanation().isEmpty());
        // An int that names no pane leaves the explanation empty.
        watch.open(99);
        QVERIFY(watch.explanation().isEmpty());
    }
};

// Runs on a QCoreApplication with no GUI; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(PermissionsWatchTest)
#include "PermissionsWatchTest.moc"
