// The wave's phase stays continuous across a change of speed.

#include "Overlay/WavePhaseAccumulator.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;

class WavePhaseAccumulatorTest : public QObject {
    Q_OBJECT

    using Clock = WavePhaseAccumulator::Clock;
    const Clock::time_point start = Clock::time_point(100s);

private slots:
    // 2 s of recording (speed 1.0), then processing (0.35): 2.0 above the start at the change,
    // no jump there, then 0.35 a second.
    void recordingThenProcessing()
    {
        WavePhaseAccumulator accumulator{0.7, start};
        QCOMPARE(accumulator.phase(OverlayState::recording, start + 2s), 2.7);

        accumulator.reanchor(OverlayState::recording, start + 2s);
        QCOMPARE(accumulator.anchorPhase, 2.7);
        QCOMPARE(accumulator.phase(OverlayState::processing, start + 2s), 2.7);
        QCOMPARE(accumulator.phase(OverlayState::processing, start + 3s), 2.7 + 0.35);
        QCOMPARE(accumulator.phase(OverlayState::processing, start + 6s), 2.7 + 4 * 0.35);
    }

    // The old state's speed decides, whatever the new state is; idle holds the phase still.
    void eachStretchUsesItsOwnSpeed()
    {
        WavePhaseAccumulator accumulator{0.0, start};
        accumulator.reanchor(OverlayState::processing, start + 2s); // +0.7
        accumulator.reanchor(OverlayState::idle, start + 5s);       // +0
        accumulator.reanchor(OverlayState::error, start + 6s);      // +0.2
        QCOMPARE(accumulator.anchorPhase, 0.9);
        QCOMPARE(accumulator.phase(OverlayState::recording, start + 7500ms), 2.4);
    }

    // A time before the anchor (a clock read out of order) never winds the phase back.
    void timeBeforeTheAnchorHoldsThePhase()
    {
        WavePhaseAccumulator accumulator{1.5, start};
        QCOMPARE(accumulator.phase(OverlayState::recording, start - 3s), 1.5);
        accumulator.reanchor(OverlayState::recording, start - 3s);
        QCOMPARE(accumulator.anchorPhase, 1.5);
    }
};

QTEST_GUILESS_MAIN(WavePhaseAccumulatorTest)
#include "WavePhaseAccumulatorTest.moc"
