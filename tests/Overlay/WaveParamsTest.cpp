// The wave's per-state table and the recording energy's clamp.

#include "Overlay/WaveParams.h"

#include <QTest>

#include <limits>

using namespace murvane;

// Needed so that WaveParams can be a data column and be compared by QCOMPARE.
Q_DECLARE_METATYPE(murvane::WaveParams)

class WaveParamsTest : public QObject {
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<OverlayState>("state");
        QTest::addColumn<WaveParams>("expected");
        QTest::newRow("idle") << OverlayState::idle << WaveParams{0, 0, 0, 0, 0, 0, 0};
        // The second value is the energy: it equals the level 0.4 that the test passes.
        QTest::newRow("recording") << OverlayState::recording << WaveParams{1.0, 0.4, 1.0, 0, 0, 0, 0};
        // The third value is the speed; processing's 0.35 and error's 0.2 match the phase rates in
        // WavePhaseAccumulatorTest.
        QTest::newRow("processing") << OverlayState::processing << WaveParams{0.5, 0.15, 0.35, 0, 0, 0, 0};
        QTest::newRow("success") << OverlayState::success << WaveParams{0.25, 0.05, 0.2, 0.2, 0.9, 0.4, 1.0};
        QTest::newRow("noSpeech") << OverlayState::noSpeech << WaveParams{0.15, 0.03, 0.2, 1.0, 0.6, 0.2, 1.0};
        // The last four values match the tint that WaveTimelineTest reads for error: 1.0, 0.3 and
        // 0.25 at strength 1.0.
        QTest::newRow("error") << OverlayState::error << WaveParams{0.25, 0.05, 0.2, 1.0, 0.3, 0.25, 1.0};
    }
    // Only recording follows the level; every state's speed is also the static speed table.
    void table()
    {
        QFETCH(OverlayState, state);
        QFETCH(WaveParams, expected);
        QCOMPARE(WaveParams::forState(state, 0.4), expected);
        QCOMPARE(WaveParams::speedOf(state), expected.speed);
        // A second level of 0.9 must give the same parameters for every state except recording,
        // which shows that only recording reads the level.
        if (state != OverlayState::recording)
            QCOMPARE(WaveParams::forState(state, 0.9), expected);
    }

    void recordingEnergyIsTheClampedLevel_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("energy");
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("0.63") << 0.63 << 0.63;
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("above 1") << 1.7 << 1.0;
        QTest::newRow("below 0") << -0.2 << 0.0;
        // Infinity clamps to 1.0 like any other level above 1.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
        // NaN does not pass through; it gives an energy of 0.0.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void recordingEnergyIsTheClampedLevel()
    {
        QFETCH(double, level);
        QFETCH(double, energy);
        QCOMPARE(WaveParams::forState(OverlayState::recording, level).energy, energy);
    }
};

QTEST_GUILESS_MAIN(WaveParamsTest)
#include "WaveParamsTest.moc"
