// What drives the wave for QML: when it ticks, what it notifies, and the phase across states.

#include "Overlay/WaveTimeline.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;

class WaveTimelineTest : public QObject {
    Q_OBJECT

    WaveTimeline::Clock::time_point m_now = WaveTimeline::Clock::time_point(50s);

    std::unique_ptr<WaveTimeline> makeTimeline()
    {
        auto timeline = std::make_unique<WaveTimeline>();
        timeline->setClock([this] { return m_now; });
        return timeline;
    }

private slots:
    void ticksOnlyWhileShownAndNotIdle_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<OverlayState>("state");
        QTest::addColumn<bool>("ticking");
        QTest::newRow("shown, recording") << true << OverlayState::recording << true;
        QTest::newRow("shown, error") << true << OverlayState::error << true;
        QTest::newRow("shown, idle") << true << OverlayState::idle << false;
        QTest::newRow("hidden, recording") << false << OverlayState::recording << false;
        QTest::newRow("hidden, idle") << false << OverlayState::idle << false;
    }
    void ticksOnlyWhileShownAndNotIdle()
    {
        QFETCH(bool, shown);
        QFETCH(OverlayState, state);
        QFETCH(bool, ticking);
        WaveTimeline timeline;
        timeline.setShown(shown);
        timeline.setState(state);
        QCOMPARE(timeline.isTicking(), ticking);
        QSignalSpy phases(&timeline, &WaveTimeline::phaseChanged);
        QTest::qWait(4 * WaveTimeline::tickIntervalMs);
        QCOMPARE(phases.isEmpty(), !ticking);
    }

    // Hiding stops the timer at once; showing again resumes with the phase the clock reached.
    void hidingStopsTheTimer()
    {
        auto timeline = makeTimeline();
        timeline->setState(OverlayState::recording);
        timeline->setShown(true);
        QSignalSpy ticking(timeline.get(), &WaveTimeline::tickingChanged);
        timeline->setShown(false);
        QCOMPARE(ticking.count(), 1);
        QVERIFY(!timeline->isTicking());

        m_now += 3s;
        QSignalSpy phases(timeline.get(), &WaveTimeline::phaseChanged);
        QTest::qWait(4 * WaveTimeline::tickIntervalMs);
        QVERIFY(phases.isEmpty());
        timeline->setShown(true);
        QCOMPARE(timeline->phase(), 3.0);
    }

    // The view's phase over a recording that turns to processing: continuous at the change.
    void phaseFollowsTheStates()
    {
        auto timeline = makeTimeline();
        timeline->setState(OverlayState::recording);
        m_now += 2s;
        timeline->setState(OverlayState::processing);
        timeline->tick();
        QCOMPARE(timeline->phase(), 2.0);
        m_now += 2s;
        timeline->tick();
        QCOMPARE(timeline->phase(), 2.7);
    }

    // Level changes reach the shader only while recording; equal values notify no one.
    void levelNotifiesOnlyWhenTheParamsChange()
    {
        auto timeline = makeTimeline();
        QSignalSpy params(timeline.get(), &WaveTimeline::paramsChanged);
        timeline->setState(OverlayState::processing);
        QCOMPARE(params.count(), 1);
        timeline->setLevel(0.6);
        QCOMPARE(params.count(), 1);
        timeline->setState(OverlayState::recording);
        QCOMPARE(params.count(), 2);
        QCOMPARE(timeline->energy(), 0.6);
        timeline->setLevel(3.0);
        timeline->setLevel(5.0); // clamps to the same energy
        QCOMPARE(params.count(), 3);
        QCOMPARE(timeline->energy(), 1.0);
    }

    // While ticking, a new level reaches the shader with the next tick, together with the phase.
    void levelWaitsForTheNextTickWhileTicking()
    {
        auto timeline = makeTimeline();
        timeline->setState(OverlayState::recording);
        timeline->setShown(true);
        QSignalSpy params(timeline.get(), &WaveTimeline::paramsChanged);
        timeline->setLevel(0.3);
        timeline->setLevel(0.8);
        QVERIFY(params.isEmpty());
        QCOMPARE(timeline->energy(), 0.0);
        timeline->tick();
        QCOMPARE(params.count(), 1);
        QCOMPARE(timeline->energy(), 0.8);
    }

    // An untinted state keeps the last tint colour (its strength is 0 so it draws the same), so a
    // fading tint never passes through black.
    void untintedStateKeepsTheLastTintColour()
    {
        auto timeline = makeTimeline();
        timeline->setState(OverlayState::error);
        timeline->setState(OverlayState::recording);
        QCOMPARE(timeline->tintStrength(), 0.0);
        QCOMPARE(timeline->tintR(), 1.0);
        QCOMPARE(timeline->tintG(), 0.3);
        QCOMPARE(timeline->tintB(), 0.25);
        timeline->setState(OverlayState::success);
        QCOMPARE(timeline->tintG(), 0.9);
        QCOMPARE(timeline->tintStrength(), 1.0);
    }
};

QTEST_GUILESS_MAIN(WaveTimelineTest)
#include "WaveTimelineTest.moc"
