/*
 * Drives PermissionsManager with a fake permission checker and a fake accessibility bus, and reads
 * its "perms" log lines through a recording sink installed as the system log sink. The tests
 * change the fakes' statuses and then call refresh, auto-refresh, hold and release of polling, or
 * a request, and check the snapshot, the signals and the logged lines. They check that creation is
 * silent, that a refresh announces only changes and delivers onSnapshotChange from the event loop,
 * that a grant limited to X11 windows is not complete, that one timer serves every polling hold,
 * and that requests ask only for what is missing, in a fixed order.
 */
#include "App/PermissionsManager.h"
#include "Support/Log.h"
#include "testlib/FakeAccessibilityBus.h"
#include "testlib/FakePermissionChecker.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

// Short names for the three statuses, to keep the snapshot literals readable.
constexpr auto granted = PermissionStatus::granted;
constexpr auto denied = PermissionStatus::denied;
constexpr auto notDetermined = PermissionStatus::notDetermined;

} // namespace

class PermissionsManagerTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    // One sink for the whole test case; init clears it so each test sees only its own lines.
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    // Both fakes are replaced in init, so each test starts from their defaults.
    std::shared_ptr<test::FakePermissionChecker> m_checker;
    std::shared_ptr<test::FakeAccessibilityBus> m_bus;

    // The manager shares the current fakes, so later changes to m_checker->statuses are what its
    // next refresh reads.
    std::unique_ptr<PermissionsManager> makeManager()
    {
        return std::make_unique<PermissionsManager>(m_checker, m_bus);
    }

    // Only the "perms" category, so lines logged by other parts do not disturb the comparisons.
    QStringList permsLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("perms")))
            lines << entry.message;
        return lines;
    }

private slots:
    // Removed again in cleanupTestCase, so the recording sink is not used past this test case.
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        m_checker = std::make_shared<test::FakePermissionChecker>();
        m_bus = std::make_shared<test::FakeAccessibilityBus>();
        m_log->clear();
    }

    void snapshotAtCreationIsQuiet()
    {
        // Snapshot fields go microphone, accessibility, input monitoring: here accessibility is
        // the denied one.
        m_checker->statuses = {granted, denied, notDetermined};
        auto manager = makeManager();
        QSignalSpy changes(manager.get(), &PermissionsManager::onSnapshotChange);

        QCOMPARE(manager->snapshot(), (PermissionsSnapshot{granted, denied, notDetermined}));
        QCOMPARE(manager->property("accessibility").value<PermissionStatus>(), denied);
        QCOMPARE(manager->property("allGranted").toBool(), false);
        // Runs queued events, so a notice posted during construction would have arrived and been
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), 0);
        QCOMPARE(permsLines(), QStringList());
    }

    // Two refreshes: the first may find a change (one line, one notice), the second finds none.
    void refreshAnnouncesOnlyChanges_data()
    {
        QTest::addColumn<PermissionsSnapshot>("next");
        QTest::addColumn<QString>("line");
        // The starting statuses; the "unchanged" row refreshes to exactly these.
        const PermissionsSnapshot start{granted, denied, denied};
        QTest::newRow("unchanged") << start << QString();
        QTest::newRow("microphone only") << PermissionsSnapshot{denied, denied, denied}
                                         << "snapshot mic=denied ax=denied input=denied";
        QTest::newRow("accessibility granted") << PermissionsSnapshot{granted, granted, denied}
                                               << "snapshot mic=granted ax=granted input=denied";
        QTest::newRow("all three") << PermissionsSnapshot{notDetermined, granted, granted}
                                   << "snapshot mic=notDetermined ax=granted input=granted";
        // Only where a grant reaches changed (XWayland's keys, the input group joined later).
        QTest::newRow("X11 windows only")
            << PermissionsSnapshot{granted, granted, granted, PermissionScope::x11WindowsOnly,
                                   PermissionScope::x11WindowsOnly}
            << "snapshot mic=granted ax=granted(x11WindowsOnly) input=granted(x11WindowsOnly)";
    }

    void refreshAnnouncesOnlyChanges()
    {
        QFETCH(PermissionsSnapshot, next);
        QFETCH(QString, line);
        m_checker->statuses = {granted, denied, denied};
        auto manager = makeManager();
        QSignalSpy notified(manager.get(), &PermissionsManager::snapshotChanged);
        QSignalSpy changes(manager.get(), &PermissionsManager::onSnapshotChange);

        m_checker->statuses = next;
        // refresh returns the new snapshot; the second call finds nothing new and so adds no line
        // and no signal.
        QCOMPARE(manager->refresh(), next);
        QCOMPARE(manager->refresh(), next);
        QCOMPARE(manager->snapshot(), next);
        // onSnapshotChange arrives only from the event loop, so it is counted after this.
        QCoreApplication::processEvents();

        const int expected = line.isEmpty() ? 0 : 1;
        QCOMPARE(permsLines(), line.isEmpty() ? QStringList() : QStringList{line});
        QCOMPARE(notified.count(), expected);
        QCOMPARE(changes.count(), expected);
        // The notice carries the new snapshot as its first argument.
        if (expected)
            QCOMPARE(changes.first().first().value<PermissionsSnapshot>(), next);
    }

    // A permission that works in X11 windows only is granted, but not yet all there is to set up.
    void x11WindowsOnlyIsNotComplete()
    {
        m_checker->statuses = {granted, granted, granted, PermissionScope::everywhere, PermissionScope::x11WindowsOnly};
        auto manager = makeManager();
        QCOMPARE(manager->inputMonitoring(), granted);
        // The status reads granted, yet the scope keeps allGranted false until input monitoring
        // works everywhere.
        QVERIFY(!manager->allGranted());
        m_checker->statuses.inputMonitoringScope = PermissionScope::everywhere;
        manager->refresh();
        QVERIFY(manager->allGranted());
    }

    // The change signal never runs inside refresh(), and not at all once the manager is gone.
    void changeSignalIsDeliveredLater()
    {
        auto manager = makeManager();
        bool insideRefresh = false;
        QList<bool> deliveredInside;
        connect(manager.get(), &PermissionsManager::onSnapshotChange, this,
                [&](const PermissionsSnapshot &) { deliveredInside << insideRefresh; });

        m_checker->statuses.accessibility = denied;
        insideRefresh = true;
        // The flag is true only for the span of refresh(), so a direct call would record true.
        manager->refresh();
        insideRefresh = false;
        QCOMPARE(deliveredInside, QList<bool>());
        // QTRY_COMPARE spins the event loop until the queued notice comes in, recorded outside
        // refresh.
        QTRY_COMPARE(deliveredInside, QList<bool>{false});

        m_checker->statuses.accessibility = granted;
        manager->refresh();
        // The manager is destroyed before any event runs, so the notice posted by this refresh
        // never arrives.
        manager.reset();
        QCoreApplication::processEvents();
        QCOMPARE(deliveredInside, QList<bool>{false});
    }

    void autoRefreshRunsOneTimerUntilStopped()
    {
        auto manager = makeManager();
        manager->startAutoRefresh(10);
        // A second start while one is running is ignored: the interval stays 10.
        manager->startAutoRefresh(5000);
        QCOMPARE(manager->autoRefreshInterval(), 10);

        m_checker->statuses.inputMonitoring = denied;
        QTRY_COMPARE(manager->inputMonitoring(), denied);

        manager->stopAutoRefresh();
        QCOMPARE(manager->autoRefreshInterval(), 0);
        // The fake counts reads; no new read over 60 ms shows the timer has stopped.
        const int reads = m_checker->reads;
        m_checker->statuses.inputMonitoring = granted;
        QTest::qWait(60);
        QCOMPARE(m_checker->reads, reads);
        // Still the last value read, since nothing refreshed after the stop.
        QCOMPARE(manager->inputMonitoring(), denied);

        // Stopped, it can start again with a new interval.
        manager->startAutoRefresh(20);
        QCOMPARE(manager->autoRefreshInterval(), 20);
        QTRY_COMPARE(manager->inputMonitoring(), granted);
    }

    // Two screens share the polling ("+" a screen appears, "-" it goes): it runs while either
    // shows, whichever goes first, with one timer; a release without a hold changes nothing.
    void pollingRunsWhileAnyScreenHoldsIt_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<bool>>("pollingAfter");
        // Worked through: +S starts polling, +P adds a hold, -S leaves P's hold, so only -P stops
        // it.
        QTest::newRow("settings goes first") << "+S +P -S -P" << QList<bool>{true, true, true, false};
        QTest::newRow("permissions goes first") << "+S +P -P -S" << QList<bool>{true, true, true, false};
        QTest::newRow("one replaces the other") << "+P -P +S -S" << QList<bool>{true, false, true, false};
        // The early release is ignored, so the count never goes below zero and one release later
        // stops polling again.
        QTest::newRow("release before any hold") << "-S +P -P" << QList<bool>{false, true, false};
    }
    void pollingRunsWhileAnyScreenHoldsIt()
    {
        QFETCH(QString, steps);
        QFETCH(QList<bool>, pollingAfter);
        auto manager = makeManager();
        // Steps are separated by single spaces, e.g. "+S +P -S -P" gives four steps.
        const QStringList list = steps.split(u' ');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].startsWith(u'+'))
                manager->holdPolling();
            else
                manager->releasePolling();
            QCOMPARE(manager->autoRefreshInterval() > 0, pollingAfter[i]);
            // Extra holds reuse the timer instead of adding one.
            QVERIFY(manager->findChildren<QTimer *>().size() <= 1);
        }
    }

    void holdingRefreshesAtOnce()
    {
        auto manager = makeManager();
        m_checker->statuses.microphone = denied;
        manager->holdPolling();
        // The hold refreshes at once: the denied microphone shows with no wait.
        QCOMPARE(manager->microphone(), denied);
        // Holding uses the class's own poll interval.
        QCOMPARE(manager->autoRefreshInterval(), PermissionsManager::pollIntervalMs);
        // Balances the hold, so no polling is left running.
        manager->releasePolling();
    }

    // Nothing to prompt for: the refresh comes afterwards, from the event loop.
    void requestMicrophoneRefreshesLater()
    {
        auto manager = makeManager();
        m_checker->statuses.microphone = denied;
        manager->requestMicrophone();
        // Still the old value right after the request: no refresh has run yet.
        QCOMPARE(manager->microphone(), granted);
        QTRY_COMPARE(manager->microphone(), denied);
        QVERIFY(permsLines().first().startsWith("requesting Microphone access"));
    }

    void requestMissingAsksOnlyForWhatIsMissing_data()
    {
        QTest::addColumn<PermissionsSnapshot>("statuses");
        QTest::addColumn<bool>("busOn");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("all granted, bus on") << PermissionsSnapshot{granted, granted, granted} << true
                                             << QStringList();
        // Pasting works, but reading the edited field needs the bus.
        QTest::newRow("all granted, bus off") << PermissionsSnapshot{granted, granted, granted} << false
                                              << QStringList{"Accessibility"};
        // Missing permissions are asked in this order: microphone, input monitoring,
        // accessibility.
        QTest::newRow("all missing, in order") << PermissionsSnapshot{notDetermined, denied, denied} << true
                                               << QStringList{"Microphone", "Input Monitoring", "Accessibility"};
        QTest::newRow("input monitoring") << PermissionsSnapshot{granted, granted, denied} << true
                                          << QStringList{"Input Monitoring"};
    }

    void requestMissingAsksOnlyForWhatIsMissing()
    {
        QFETCH(PermissionsSnapshot, statuses);
        QFETCH(bool, busOn);
        QFETCH(QStringList, asked);
        m_checker->statuses = statuses;
        m_bus->enabled = busOn;
        auto manager = makeManager();

        manager->requestMissingPermissions();

        QStringList requested;
        for (const QString &line : permsLines()) {
            // Keeps the name between "requesting " (11 characters) and " access", e.g. "Input
            // Monitoring".
            if (line.startsWith("requesting "))
                requested << line.section(QStringLiteral(" access"), 0, 0).mid(11);
        }
        QCOMPARE(requested, asked);
        // The bus is switched on once, and only when accessibility is among the requests.
        QCOMPARE(m_bus->enableCalls, asked.contains("Accessibility") ? 1 : 0);
    }

    void busAnnouncementsReachTheManager()
    {
        auto manager = makeManager();
        QSignalSpy announced(manager.get(), &PermissionsManager::accessibilityChanged);
        QSignalSpy busState(manager.get(), &PermissionsManager::accessibilityBusEnabledChanged);

        // From off to on: both the accessibility and the bus-state signals fire.
        m_bus->announce(true);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(busState.count(), 1);
        QVERIFY(manager->accessibilityBusEnabled());

        // An announcement without a new state is still an announcement.
        m_bus->announce(true);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(busState.count(), 1);
    }

    void withoutABusNothingBreaks()
    {
        // The manager gets a null bus pointer and must cope with it.
        m_bus.reset();
        auto manager = makeManager();
        QVERIFY(!manager->accessibilityBusEnabled());
        manager->requestMissingPermissions();
        // With the fake's default statuses only accessibility is asked for, and the line says
        // there is no bus to switch on.
        QCOMPARE(permsLines(), QStringList{"requesting Accessibility access (no accessibility bus to switch on)"});
    }

    void privacyPaneIsAnnouncedAndExplained_data()
    {
        QTest::addColumn<PrivacyPane>("pane");
        QTest::addColumn<QString>("hint");
        QTest::newRow("microphone") << PrivacyPane::microphone << "PipeWire";
        QTest::newRow("accessibility") << PrivacyPane::accessibility << "/dev/uinput";
        QTest::newRow("input monitoring") << PrivacyPane::inputMonitoring << "\"input\" group";
    }

    void privacyPaneIsAnnouncedAndExplained()
    {
        QFETCH(PrivacyPane, pane);
        QFETCH(QString, hint);
        auto manager = makeManager();
        QSignalSpy requested(manager.get(), &PermissionsManager::privacyPaneRequested);

        // Emits privacyPaneRequested with the pane and logs one line naming it through caseName.
        manager->openSystemSettings(pane);

        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().value<PrivacyPane>(), pane);
        QCOMPARE(permsLines(), QStringList{QStringLiteral("privacy pane %1 asked: showing the in-app explanation")
                                               .arg(caseName(pane))});
        // Each pane's explanation names what that permission relies on: PipeWire, /dev/uinput or
        // the "input" group.
        QVERIFY(PermissionsManager::explanation(pane).contains(hint));
    }
};

QTEST_GUILESS_MAIN(PermissionsManagerTest)
#include "PermissionsManagerTest.moc"
