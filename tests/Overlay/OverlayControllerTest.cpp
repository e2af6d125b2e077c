/*
 * Checks the overlay's controller and its level meter against fake surfaces, with no real window.
 * Level readings go through the meter, which moves its shown level part of the way towards a
 * curved target. The controller builds one surface on the first visible show and then only orders
 * it front or out. Outcome states hide after delays short enough for the test's timers. The
 * Observing tests drive the controller from a central state and a recorder, whose changes reach
 * the model only once events are processed.
 */
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorder.h"
#include "Overlay/OverlayController.h"
#include "Overlay/OverlayLevelMeter.h"
#include "Support/Log.h"
#include "testlib/AppStateFixture.h"
#include "testlib/FakeAudioCaptureSource.h"
#include "testlib/FakeAudioDeviceListing.h"
#include "testlib/FakeOverlaySurface.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace murvane;
using namespace murvane::test;
using namespace std::chrono_literals;

namespace {

// Short enough to keep the test quick, far enough apart to tell them from one another.
const OverlayController::HideDelays delays{100ms, 150ms, 300ms, 10ms, 1000ms};
// Read in 800 ms at the test's pace: longer than the error's own delay.
const QString longError = QStringLiteral("No sound was recorded. Check that the input device is not muted, then retry.");

// An overlay that follows a central state and a recorder, as the app builds it.
struct Observing {
    // The constructor body runs after every member below is built, so observe() gets a state, a
    // recorder and a controller that all exist.
    Observing() { overlay.observe(state, recorder); }

    AppStateFixture fixture;
    // Members are built in the order they are declared, so the fixture exists before make() is
    // called on it.
    AppState &state = fixture.make();
    AudioRecorder recorder{AudioInputDevices(std::make_shared<FakeAudioDeviceListing>()),
                           std::make_shared<FakeAudioCaptureSource>()};
    FakeOverlaySurfaces surfaces;
    // Declared after surfaces because the factory comes from it, and members are built in
    // declaration order.
    OverlayController overlay{surfaces.factory(), delays};
};

} // namespace

class OverlayControllerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before each test, so each test starts with an empty sink and its glow entry
        // counts are its own.
        m_log = std::make_shared<RecordingLogSink>();
        Log::setSystemSink(m_log);
    }

    void meterMovesAShareOfTheWayToTheCurvedTarget_data()
    {
        QTest::addColumn<float>("display");
        QTest::addColumn<float>("rms");
        QTest::addColumn<float>("expected");
        // 1.0 plus 0.35 × (0 − 1) gives 0.65: each push moves the shown level 0.35 of the way to
        // its target.
        QTest::newRow("silence from full") << 1.0f << 0.0f << 0.65f;
        QTest::newRow("loud from rest") << 0.0f << 1.0f << 0.35f;
        QTest::newRow("at the ceiling") << 0.0f << 0.18f << 0.35f;
        // A reading at the floor has a target of 0, so 0.5 becomes 0.5 × 0.65, which is 0.325.
        QTest::newRow("at the floor counts as silence") << 0.5f << 0.004f << 0.325f;
        // 0.092 is halfway between 0.004 and 0.18, so the target is 0.5 raised to 0.65, and a
        // meter at rest moves 0.35 of the way to it.
        QTest::newRow("halfway, on the gamma curve") << 0.0f << 0.092f << 0.35f * std::pow(0.5f, 0.65f);
        // A negative reading and NaN both aim at 0, so 0.2 falls to 0.2 × 0.65, which is 0.13. An
        // infinite reading aims at 1.
        QTest::newRow("negative") << 0.2f << -1.0f << 0.13f;
        QTest::newRow("not a number") << 0.2f << std::numeric_limits<float>::quiet_NaN() << 0.13f;
        QTest::newRow("infinite") << 0.0f << std::numeric_limits<float>::infinity() << 0.35f;
    }

    void meterMovesAShareOfTheWayToTheCurvedTarget()
    {
        QFETCH(float, display);
        QFETCH(float, rms);
        QFETCH(float, expected);
        OverlayLevelMeter meter;
        meter.displayLevel = display;
        const float level = meter.push(rms);
        // The result is compared with a tolerance, because the power curve and the steps are in
        // float.
        QVERIFY2(std::abs(level - expected) < 1e-5f, qPrintable(QString::number(level)));
        QCOMPARE(meter.displayLevel, level);
    }

    void meterStaysWithinRange()
    {
        OverlayLevelMeter meter;
        // A reading far above the ceiling is clamped to a target of 1, so no push goes past 1.
        for (int i = 0; i < 100; ++i)
            QVERIFY(meter.push(5.0f) <= 1.0f);
        // After 100 pushes the gap to 1 is 0.65 to the power 100, far below 0.01.
        QVERIFY(meter.displayLevel > 0.99f);
        // A ceiling at the floor must not divide by zero.
        OverlayLevelMeter flat{0.1f, 0.1f, 0.65f, 0.35f, 0.0f};
        // The first two values are equal, so the span the reading is divided by is zero. The meter
        // must still return 0 rather than NaN or infinity.
        QCOMPARE(flat.push(1.0f), 0.0f);
    }

    void idleBeforeTheFirstShowBuildsNoWindow()
    {
        FakeOverlaySurfaces surfaces;
        OverlayController overlay(surfaces.factory(), delays);
        overlay.model().setCaption(QStringLiteral("left over"));
        // Showing idle before any window exists builds none, but it still clears the caption set
        // just above.
        overlay.show(OverlayState::idle);
        QCOMPARE(surfaces.built, 0);
        QCOMPARE(overlay.surface(), nullptr);
        QCOMPARE(overlay.model().caption(), QString());
    }

    void buildsTheWindowOnceAndBringsItFrontOnEveryShow()
    {
        FakeOverlaySurfaces surfaces;
        OverlayController overlay(surfaces.factory(), delays);
        overlay.show(OverlayState::recording);
        overlay.update(0.4);
        overlay.show(OverlayState::processing);
        QCOMPARE(surfaces.built, 1);
        // Each visible show records one "front" on the single surface. The level from update()
        // carries over into the processing state.
        QCOMPARE(surfaces.surface->calls, (QStringList{"front", "front"}));
        QCOMPARE(overlay.model().state(), OverlayState::processing);
        QCOMPARE(overlay.model().level(), 0.4);
        QVERIFY(!overlay.isHidePending()); // recording and processing stay up

        overlay.model().setCaption(QStringLiteral("partial"));
        overlay.show(OverlayState::idle);
        // Idle orders the surface out and clears the caption and the level, but the surface is
        // kept for the next show.
        QCOMPARE(surfaces.surface->calls.last(), QStringLiteral("out"));
        QCOMPARE(overlay.model().state(), OverlayState::idle);
        QCOMPARE(overlay.model().caption(), QString());
        QCOMPARE(overlay.model().level(), 0.0);

        overlay.show(OverlayState::recording);
        QCOMPARE(surfaces.built, 1); // kept, not rebuilt
        QVERIFY(surfaces.surface->visible);
    }

    void outcomesHideThemselvesAfterTheirDelay_data()
    {
        QTest::addColumn<OverlayState>("state");
        QTest::addColumn<int>("delayMs");
        // Success, noSpeech and error have the delays 100, 150 and 300 ms, which are far enough
        // apart that a wrong delay would show in the elapsed time.
        QTest::newRow("success") << OverlayState::success << int(delays.success.count());
        QTest::newRow("noSpeech") << OverlayState::noSpeech << int(delays.noSpeech.count());
        QTest::newRow("error") << OverlayState::error << int(delays.error.count());
    }

    void outcomesHideThemselvesAfterTheirDelay()
    {
        QFETCH(OverlayState, state);
        QFETCH(int, delayMs);
        FakeOverlaySurfaces surfaces;
        OverlayController overlay(surfaces.factory(), delays);
        overlay.show(OverlayState::processing);
        overlay.model().setCaption(QStringLiteral("Something went wrong."));
        overlay.update(0.5);

        QElapsedTimer clock;
        clock.start();
        overlay.show(state);
        // An outcome state starts a pending hide at once; the surface is hidden only when the
        // timer fires.
        QVERIFY(overlay.isHidePending());
        QTRY_VERIFY_WITH_TIMEOUT(!surfaces.surface->visible, 5000);
        // The clock starts just before show(), so an elapsed time below the delay means the hide
        // came early.
        QVERIFY(clock.elapsed() >= delayMs);

        // Hidden with its caption and level cleared; the state is the coordinator's to reset.
        QCOMPARE(overlay.model().state(), state);
        QCOMPARE(overlay.model().caption(), QString());
        QCOMPARE(overlay.model().level(), 0.0);
        // The hide is logged once in the glow category, and the other tests check that a cancelled
        // hide logs nothing.
        QCOMPARE(m_log->entriesIn(QStringLiteral("glow")).size(), 1);
        QCOMPARE(m_log->entriesIn(QStringLiteral("glow")).first().message, QStringLiteral("hide() — ordered out"));
    }

    void aSecondOutcomeRestartsTheDelay()
    {
        FakeOverlaySurfaces surfaces;
        OverlayController overlay(surfaces.factory(), delays);
        overlay.show(OverlayState::success);
        // Half of the 100 ms delay passes before the second show, so a timer that was not
        // restarted would hide at about 50 ms after it.
        QTest::qWait(int(delays.success.count()) / 2);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        overlay.show(OverlayState::success);
        QTRY_VERIFY_WITH_TIMEOUT(!surfaces.surface->visible, 5000);
        QVERIFY(sinceSecond.elapsed() >= delays.success.count());
        // Two fronts and one out: the second show ordered front again and did not add a second
        // hide.
        QCOMPARE(surfaces.surface->calls, (QStringList{"front", "front", "out"}));
    }

    void aNewTakeCancelsThePendingHide()
    {
        FakeOverlaySurfaces surfaces;
        OverlayController overlay(surfaces.factory(), delays);
        overlay.show(OverlayState::error);
        overlay.show(OverlayState::recording);
        QVERIFY(!overlay.isHidePending());
        // Twice the error's delay, which is 600 ms, passes without a hide, so the pending hide was
        // cancelled and not just late.
        QTest::qWait(int(delays.error.count()) * 2);
        QVERIFY(surfaces.surface->visible);
        QCOMPARE(overlay.model().state(), OverlayState::recording);
        QVERIFY(m_log->entriesIn(QStringLiteral("glow")).isEmpty());
    }

    // An error takes as long as its caption needs to be read, within the limit, and stays up past
    // the end of the take (the coordinator's idle) until then.
    void anErrorStaysUntilItsCaptionIsRead_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("shownMs");
        QTest::newRow("short: the error's delay") << QStringLiteral("No internet connection.") << 300;
        // The rows expect 10 ms per character, capped at 1000 ms, which are the last two of the
        // test's delays. A 600-character caption would need 6000 ms and gets the cap.
        QTest::newRow("long: its reading time") << longError << int(longError.size()) * 10;
        QTest::newRow("very long: the limit") << QString(600, QLatin1Char('x')) << 1000;
    }
    void anErrorStaysUntilItsCaptionIsRead()
    {
        QFETCH(QString, caption);
        QFETCH(int, shownMs);
        Observing observing;
        FakeOverlaySurfaces &surfaces = observing.surfaces;
        QElapsedTimer clock;
        clock.start();
        // As the coordinator ends a failed take: the error, its message, and idle 3 s... later.
        observing.state.setState(DictationState::error(caption));
        observing.state.setLiveCaption(caption);
        QTRY_COMPARE(observing.overlay.model().caption(), caption);
        // Idle arrives 320 ms after the error, just after the error's own 300 ms delay. A caption
        // that needs longer must keep the overlay up past this idle.
        QTest::qWait(int(delays.error.count()) + 20);
        observing.state.setState(DictationState::idle());
        QTRY_VERIFY_WITH_TIMEOUT(!surfaces.surface->visible, 5000);
        QVERIFY2(clock.elapsed() >= shownMs, qPrintable(QString::number(clock.elapsed())));
        // The upper bound allows 1500 ms of timer and event-loop slack beyond the expected time.
        QVERIFY2(clock.elapsed() < shownMs + 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(observing.overlay.model().caption(), QString());
    }

    void aNewTakeEndsAnErrorBeingRead()
    {
        Observing observing;
        observing.state.setState(DictationState::error(longError));
        observing.state.setLiveCaption(longError);
        QTRY_COMPARE(observing.overlay.model().caption(), longError);
        observing.state.setState(DictationState::idle());
        observing.state.setState(DictationState::recording());
        QTRY_COMPARE(observing.overlay.model().state(), OverlayState::recording);
        QVERIFY(!observing.overlay.isHidePending());
        QVERIFY(observing.surfaces.surface->visible);
    }

    void hideWithoutAWindowOnlyClears()
    {
        FakeOverlaySurfaces surfaces;
        OverlayController overlay(surfaces.factory(), delays);
        overlay.model().setCaption(QStringLiteral("x"));
        overlay.hide();
        QCOMPARE(surfaces.built, 0);
        QCOMPARE(overlay.model().caption(), QString());
    }

    // The overlay follows the central state: each change reaches the window later, posted, in
    // the order the changes came; an error shows before its message.
    void followsTheTakeAndItsCaption()
    {
        Observing observing;
        AppState &state = observing.state;
        FakeOverlaySurfaces &surfaces = observing.surfaces;
        OverlayModel &model = observing.overlay.model();
        QStringList seen;
        connect(&model, &OverlayModel::stateChanged, this, [&] { seen << QStringLiteral("state"); });
        connect(&model, &OverlayModel::captionChanged, this, [&] { seen << QStringLiteral("caption"); });

        state.setState(DictationState::recording());
        state.setLiveCaption(QStringLiteral("hello wor"));
        // Posted, not called: nothing has reached the overlay yet.
        QCOMPARE(surfaces.built, 0);
        QCOMPARE(model.caption(), QString());
        // QTRY turns the event loop, so the posted changes arrive and the first show builds the
        // surface and orders it front once.
        QTRY_COMPARE(model.caption(), QStringLiteral("hello wor"));
        QCOMPARE(surfaces.surface->calls, QStringList{"front"});

        state.setState(DictationState::processing());
        QTRY_COMPARE(model.state(), OverlayState::processing);
        seen.clear();
        state.setState(DictationState::error(QStringLiteral("No internet connection.")));
        state.setLiveCaption(QStringLiteral("No internet connection."));
        QTRY_COMPARE(model.caption(), QStringLiteral("No internet connection."));
        QCOMPARE(model.state(), OverlayState::error);
        // The error's state change reaches the model before its caption, in the order the central
        // state changed.
        QCOMPARE(seen, (QStringList{"state", "caption"}));

        // Back to idle: the window goes, the caption with it.
        state.setState(DictationState::idle());
        QTRY_VERIFY(!surfaces.surface->visible);
        QCOMPARE(model.caption(), QString());
    }

    // While the keyring's unlock prompt waits for an answer the overlay stays away from it, through
    // every state the take goes on to (its error included); once answered, what is still to be
    // shown comes back.
    void keepsOutOfTheWayOfAnUnlockPrompt()
    {
        Observing observing;
        AppState &state = observing.state;
        FakeOverlaySurfaces &surfaces = observing.surfaces;
        state.setState(DictationState::processing());
        QTRY_VERIFY(surfaces.surface && surfaces.surface->visible);
        state.setUnlockPromptUp(true);
        // Checked without waiting: the prompt's change hides the surface at once, not through a
        // posted event.
        QVERIFY(!surfaces.surface->visible);
        state.setState(DictationState::error(QStringLiteral("The keyring is locked.")));
        QTRY_COMPARE(observing.overlay.model().state(), OverlayState::error);
        QVERIFY(!surfaces.surface->visible);
        state.setUnlockPromptUp(false);
        // The error is still inside its display time when the prompt closes, so it is shown again.
        QVERIFY(surfaces.surface->visible);
        // An answer after the error has had its time brings nothing back.
        state.setState(DictationState::idle());
        QTRY_VERIFY(!surfaces.surface->visible);
        state.setUnlockPromptUp(true);
        state.setUnlockPromptUp(false);
        // The error's hide has already happened, so closing the prompt has nothing left to bring
        // back.
        QVERIFY(!surfaces.surface->visible);
    }

    void theWaveformMovesOnlyWhileRecordingAndRestsAfter()
    {
        Observing observing;
        AppState &state = observing.state;
        AudioRecorder &recorder = observing.recorder;
        OverlayModel &model = observing.overlay.model();

        emit recorder.onLevel(1.0f); // no take shows: no waveform
        state.setState(DictationState::recording());
        emit recorder.onLevel(1.0f);
        emit recorder.onLevel(1.0f);
        QTRY_VERIFY(std::abs(model.level() - 0.5775) < 1e-4); // 0.35, then 0.35 of the rest

        // Leaving recording resets the meter: the next reading starts from 0 again.
        state.setState(DictationState::processing());
        emit recorder.onLevel(1.0f); // ignored while processing
        state.setState(DictationState::recording());
        emit recorder.onLevel(1.0f);
        // After the meter resets, one push of 1.0 gives 0.35 again, not 0.35 of what was left from
        // before.
        QTRY_VERIFY(std::abs(model.level() - 0.35) < 1e-4);
    }

private:
    TempHome m_home; // the log file goes here
    std::shared_ptr<RecordingLogSink> m_log;
};

// QTEST_MAIN makes an application object and runs every private slot of the test class as a test.
QTEST_MAIN(OverlayControllerTest)
#include "OverlayControllerTest.moc"
