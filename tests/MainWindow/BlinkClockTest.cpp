/*
 * Tests BlinkClock, which turns wall-clock milliseconds into an on/off blink phase, and
 * BlinkPhase, an element that follows it. phaseAt maps a timestamp to on for the first half of
 * each second and off for the second half. A BlinkPhase becomes a subscriber of its clock on
 * setActive(true) and stops being one when deactivated or destroyed. The clock's timer runs only
 * while it has a subscriber, and every subscriber switches at the same wall-clock instants.
 */
#include "MainWindow/BlinkClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

class BlinkClockTest : public QObject {
    Q_OBJECT

private slots:
    void phaseFromTheWallClock_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<bool>("on");
        QTest::newRow("epoch") << qint64(0) << true;
        // 499 ms still lies in the first half of the second, so on; 500 starts the off half and
        // 1000 starts the next on half.
        QTest::newRow("just before a half") << qint64(499) << true;
        QTest::newRow("second half") << qint64(500) << false;
        QTest::newRow("next second") << qint64(1000) << true;
        // 2001-01-01 00:00:00 UTC, the reference date, starts an on phase.
        QTest::newRow("reference date") << qint64(978307200000) << true;
        QTest::newRow("reference + 0.75 s") << qint64(978307200750) << false;
        // -1 ms counts as 999 ms into the second before the epoch, hence off, so the phase is
        // taken by flooring and not by truncating toward zero.
        QTest::newRow("before the epoch") << qint64(-1) << false;
    }

    void phaseFromTheWallClock()
    {
        QFETCH(qint64, msecs);
        QFETCH(bool, on);
        QCOMPARE(BlinkClock::phaseAt(msecs), on);
    }

    // However late a second element is first shown, both switch at the same instants; an element
    // not blinking reads steady on, and without one the timer stops.
    void phasesShareOneClock()
    {
        BlinkClock clock;
        BlinkPhase first(clock);
        BlinkPhase second(clock);
        // A fresh phase reads on and does not start the timer until it is activated.
        QVERIFY(first.isOn());
        QVERIFY(!clock.isRunning());
        first.setActive(true);
        QVERIFY(clock.isRunning());
        // Waiting 180 ms makes the second element join partway through a phase.
        QTest::qWait(180);
        second.setActive(true);
        QCOMPARE(clock.subscribers(), 2);
        QSignalSpy firstSwitched(&first, &BlinkPhase::onChanged);
        QSignalSpy secondSwitched(&second, &BlinkPhase::onChanged);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(firstSwitched.wait(1500));
            QCOMPARE(first.isOn(), second.isOn());
            // Both elements must agree and match phaseAt for the current time after each of three
            // switches, so the phase follows the wall clock and not the moment an element started.
            QCOMPARE(first.isOn(), BlinkClock::phaseAt(QDateTime::currentMSecsSinceEpoch()));
        }
        QCOMPARE(secondSwitched.count(), firstSwitched.count());
        // The clock keeps running while one subscriber remains, and an inactive element reads
        // steady on.
        first.setActive(false);
        QVERIFY(first.isOn());
        QVERIFY(clock.isRunning());
        second.setActive(false);
        QVERIFY(!clock.isRunning());
    }

    void destroyedPhaseLetsGo()
    {
        BlinkClock clock;
        {
            BlinkPhase phase(clock);
            phase.setActive(true);
            QVERIFY(clock.isRunning());
        }
        // Leaving the scope destroys the phase, which alone must drop the subscription and stop
        // the timer.
        QCOMPARE(clock.subscribers(), 0);
        QVERIFY(!clock.isRunning());
    }
};

QTEST_GUILESS_MAIN(BlinkClockTest)
#include "BlinkClockTest.moc"
