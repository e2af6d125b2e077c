/*
 * Checks the live caption built from AppState: the dot and status line for each dictation state
 * with and without pause, for each key-watch state, and the trigger phrase made from key option,
 * custom key code and trigger mode. It also checks that LiveCaptionModel emits captionChanged and
 * triggerLabelChanged only when what they report really changes. Each test builds a fresh AppState
 * through AppStateFixture and changes it only through its setters.
 */
#include "App/LiveCaption.h"
#include "testlib/AppStateFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

// Lets DictationState serve as a data column in QTest.
Q_DECLARE_METATYPE(murvane::DictationState)

class LiveCaptionTest : public QObject {
    Q_OBJECT

private slots:
    void captionFollowsStateAndPause_data()
    {
        QTest::addColumn<DictationState>("state");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<LiveCaptionDot>("dot");
        QTest::addColumn<QString>("line");
        // Idle, success, no speech and error all show this same ready line.
        const QString ready = QStringLiteral("Ready · hold left Alt");
        QTest::newRow("idle") << DictationState::idle() << false << LiveCaptionDot::ready << ready;
        QTest::newRow("recording") << DictationState::recording() << false << LiveCaptionDot::listening
                                   << QStringLiteral("Listening…");
        QTest::newRow("processing") << DictationState::processing() << false << LiveCaptionDot::transcribing
                                    << QStringLiteral("Transcribing…");
        QTest::newRow("success") << DictationState::success() << false << LiveCaptionDot::ready << ready;
        QTest::newRow("no speech") << DictationState::noSpeech() << false << LiveCaptionDot::ready << ready;
        // The error's message is the overlay's and the home page's to show, not the caption's.
        QTest::newRow("error") << DictationState::error(QStringLiteral("No internet connection.")) << false
                               << LiveCaptionDot::ready << ready;
        // Pause outranks both recording and processing: the dot and line say paused whatever the
        // state.
        QTest::newRow("paused while recording") << DictationState::recording() << true << LiveCaptionDot::paused
                                                << QStringLiteral("Paused");
        QTest::newRow("paused while processing") << DictationState::processing() << true
                                                 << LiveCaptionDot::paused << QStringLiteral("Paused");
    }

    void captionFollowsStateAndPause()
    {
        QFETCH(DictationState, state);
        QFETCH(bool, paused);
        QFETCH(LiveCaptionDot, dot);
        QFETCH(QString, line);
        AppStateFixture fixture;
        AppState &app = fixture.make();
        app.setState(state);
        app.setIsPaused(paused);
        // Read directly from the app state, with no model and no signals involved.
        const LiveCaption caption = captionsLiveCaption(app);
        QCOMPARE(caption.dot, dot);
        QCOMPARE(caption.statusLine, line);
    }

    // "Ready" only while the key is watched: else what is missing, in the tray's line too.
    void captionSaysWhatIsMissing_data()
    {
        QTest::addColumn<KeyWatch>("watch");
        QTest::addColumn<LiveCaptionDot>("dot");
        QTest::addColumn<QString>("line");
        // The only row that shows no signal below, so the fixture's starting caption already reads
        // as watched everywhere.
        QTest::newRow("everywhere") << KeyWatch::everywhere << LiveCaptionDot::ready << "Ready · hold left Alt";
        QTest::newRow("X11 windows only") << KeyWatch::x11WindowsOnly << LiveCaptionDot::ready
                                          << "Ready in X11 windows · hold left Alt";
        QTest::newRow("input monitoring missing") << KeyWatch::needsInputMonitoring << LiveCaptionDot::notWatched
                                                  << "Key not watched · allow Input Monitoring";
        QTest::newRow("the key source failed") << KeyWatch::failed << LiveCaptionDot::notWatched
                                               << "Key not watched · the log file says why";
    }

    void captionSaysWhatIsMissing()
    {
        QFETCH(KeyWatch, watch);
        QFETCH(LiveCaptionDot, dot);
        QFETCH(QString, line);
        AppStateFixture fixture;
        AppState &app = fixture.make();
        LiveCaptionModel model(app);
        QSignalSpy changed(&model, &LiveCaptionModel::captionChanged);
        app.setKeyWatch(watch);
        QCOMPARE(model.caption(), (LiveCaption{dot, line}));
        // A signal only when the caption really differs from the one before.
        QCOMPARE(changed.count(), watch == KeyWatch::everywhere ? 0 : 1);
    }

    void triggerPhrase_data()
    {
        QTest::addColumn<TriggerKeyOption>("option");
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<TriggerMode>("mode");
        QTest::addColumn<QString>("phrase");
        // The code 96 matters only with the custom option: the same 96 reads as right Alt or Fn
        // elsewhere but as F5 when custom.
        QTest::newRow("default") << TriggerKeyOption::leftOption << qint64(96) << TriggerMode::holdToTalk
                                 << QStringLiteral("hold left Alt");
        QTest::newRow("right, tap") << TriggerKeyOption::rightOption << qint64(96) << TriggerMode::tapToggle
                                    << QStringLiteral("tap right Alt");
        QTest::newRow("fn, tap") << TriggerKeyOption::fn << qint64(96) << TriggerMode::tapToggle
                                 << QStringLiteral("tap Fn");
        QTest::newRow("F1") << TriggerKeyOption::custom << qint64(122) << TriggerMode::holdToTalk
                            << QStringLiteral("hold F1");
        QTest::newRow("F5") << TriggerKeyOption::custom << qint64(96) << TriggerMode::holdToTalk
                            << QStringLiteral("hold F5");
        // A custom code with no function-key name falls back to "your key".
        QTest::newRow("not a function key") << TriggerKeyOption::custom << qint64(0) << TriggerMode::holdToTalk
                                            << QStringLiteral("hold your key");
    }

    void triggerPhrase()
    {
        QFETCH(TriggerKeyOption, option);
        QFETCH(qint64, keyCode);
        QFETCH(TriggerMode, mode);
        QFETCH(QString, phrase);
        AppStateFixture fixture;
        AppState &app = fixture.make();
        app.preferences().setTriggerMode(mode);
        app.setTriggerKeyOption(option);
        app.setCustomTriggerKeyCode(keyCode);
        QCOMPARE(captionsTriggerLabel(app), phrase);
        // The idle line is "Ready · " followed by the same phrase, so the two stay in step.
        QCOMPARE(captionsLiveCaption(app).statusLine, QStringLiteral("Ready · ") + phrase);
    }

    // The label given only counts for the custom option; for custom with no label the phrase says
    // "your key".
    void customLabelOnlyForTheCustomKey()
    {
        const std::optional<QString> label = QStringLiteral("F9");
        QCOMPARE(TriggerLabel::text(TriggerKeyOption::fn, label, TriggerMode::holdToTalk), QStringLiteral("hold Fn"));
        QCOMPARE(TriggerLabel::text(TriggerKeyOption::custom, std::nullopt, TriggerMode::tapToggle),
                 QStringLiteral("tap your key"));
    }

    void modelAnnouncesOnlyRealChanges()
    {
        AppStateFixture fixture;
        AppState &app = fixture.make();
        LiveCaptionModel model(app);
        QSignalSpy caption(&model, &LiveCaptionModel::captionChanged);
        QSignalSpy label(&model, &LiveCaptionModel::triggerLabelChanged);

        // Success and error read as ready, like idle: nothing to announce.
        app.setState(DictationState::success());
        // Success and then error both read as ready, exactly like the starting idle caption, so
        // the count stays at 0.
        app.setState(DictationState::error(QStringLiteral("x")));
        QCOMPARE(caption.count(), 0);
        app.setState(DictationState::recording());
        QCOMPARE(caption.count(), 1);
        QCOMPARE(model.statusLine(), QStringLiteral("Listening…"));
        // Pausing while recording turns Listening into Paused, the second real change.
        app.setIsPaused(true);
        QCOMPARE(model.dot(), LiveCaptionDot::paused);
        QCOMPARE(caption.count(), 2);
        // A new key while paused changes the phrase, not the paused caption.
        app.preferences().setTriggerMode(TriggerMode::tapToggle);
        QCOMPARE(label.count(), 1);
        QCOMPARE(caption.count(), 2);
        app.setIsPaused(false);
        app.setState(DictationState::idle());
        // Once unpaused and idle, the new mode shows in the line, together with the unchanged
        // default key, left Alt.
        QCOMPARE(model.statusLine(), QStringLiteral("Ready · tap left Alt"));
        // The custom key's code matters only while the custom option is chosen.
        label.clear();
        // The default option is not custom, so a new custom code leaves the label as it is.
        app.setCustomTriggerKeyCode(122);
        QCOMPARE(label.count(), 0);
    }
};

QTEST_GUILESS_MAIN(LiveCaptionTest)
#include "LiveCaptionTest.moc"
