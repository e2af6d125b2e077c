// Learning from an edit on a real desktop: a dictation lands in a GTK editor, the user replaces
// words in it, and the monitor's check reads the field back over AT-SPI, so the central state
// records the corrections and the learned word joins the next take's key terms. Needs the desktop
// session (X display with a window manager, session D-Bus, AT-SPI, xdotool, mousepad) and fails
// without it.

#include "App/TakeSettings.h"
#include "Learning/EditLearningMonitor.h"
#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Settings/Preferences.h"
#include "testlib/AppStateFixture.h"
#include "testlib/DesktopCommands.h"
#include "testlib/GtkEditorDesktopFixture.h"

#include <QApplication>
#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

// Presses one key chord `times` times in the active window.
bool pressKey(const QString &chord, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        if (!test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord}))
            return false;
    }
    return true;
}

} // namespace

class EditLearningDesktopTest : public test::GtkEditorDesktopFixture {
    Q_OBJECT

    std::shared_ptr<AtSpiFocusedTextReader> m_reader;

private slots:
    void initTestCase()
    {
        GtkEditorDesktopFixture::initTestCase();
        if (QTest::currentTestFailed())
            return;
        m_reader = std::make_shared<AtSpiFocusedTextReader>();
        QTRY_VERIFY_WITH_TIMEOUT(m_reader->isListening(), 5000);
    }

    void cleanupTestCase()
    {
        m_reader.reset();
        GtkEditorDesktopFixture::cleanupTestCase();
    }

    void replacedWordsAreLearnedOrKeptForReview()
    {
        test::AppStateFixture fixture;
        QVERIFY(QDir().mkpath(fixture.folder())); // as the app's start-up does
        AppState &state = fixture.make();
        // Long enough that only the explicit check reads the field.
        EditLearningMonitor monitor(m_reader, 10min);
        monitor.isEnabled = [&state] { return state.preferences().editLearningEnabled(); };
        monitor.onCorrections = [&state](const QList<ObservedCorrection> &corrections, const std::optional<QString> &appName) {
            state.correctionEvents().ingestObservedCorrections(corrections, appName);
        };

        // The dictation as it was pasted.
        const QString dictated = QStringLiteral("we moved the cooper netties cluster on tuesday as planned");
        QVERIFY(test::activateWindow(m_desktop->editor.window()));
        QVERIFY(test::typeText(dictated, 15));
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->editor.focusedText(*m_reader), std::optional(dictated), 10000);
        monitor.recordPaste(dictated, RunningApplication {m_desktop->editor.pid(), QStringLiteral("mousepad"), QStringLiteral("Mousepad")});
        QVERIFY(monitor.snapshot());

        // The user's edits: "tuesday" becomes "next week", then "cooper netties" becomes "Kubernetes".
        QVERIFY(pressKey(QStringLiteral("ctrl+End")));
        QVERIFY(pressKey(QStringLiteral("ctrl+Left"), 3));
        QVERIFY(pressKey(QStringLiteral("ctrl+shift+Right")));
        QVERIFY(test::typeText(QStringLiteral("next week"), 15));
        QVERIFY(pressKey(QStringLiteral("ctrl+Left"), 6));
        QVERIFY(pressKey(QStringLiteral("ctrl+shift+Right"), 2));
        QVERIFY(test::typeText(QStringLiteral("Kubernetes"), 15));
        const QString edited = QStringLiteral("we moved the Kubernetes cluster on next week as planned");
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->editor.focusedText(*m_reader), std::optional(edited), 10000);

        QVERIFY(!TakeSettings::of(state.preferences(), state.allVocabulary(), AppToneCategory::general).keyterms().contains(QStringLiteral("Kubernetes")));
        monitor.checkPendingSnapshot(QStringLiteral("next-dictation"));
        QVERIFY(!monitor.snapshot());
        QTRY_COMPARE_WITH_TIMEOUT(state.correctionEvents().events().size(), 2, 5000);

        // Newest first: the second correction in the text was recorded last.
        const QList<CorrectionEvent> events = state.correctionEvents().events();
        QCOMPARE(events[0].original, QStringLiteral("tuesday"));
        QCOMPARE(events[0].corrected, QStringLiteral("next week"));
        QCOMPARE(events[0].status, CorrectionEventStatus::pending);
        QCOMPARE(events[1].original, QStringLiteral("cooper netties"));
        QCOMPARE(events[1].corrected, QStringLiteral("Kubernetes"));
        QCOMPARE(events[1].status, CorrectionEventStatus::autoLearned);
        for (const CorrectionEvent &event : events)
            QCOMPARE(event.appName, std::optional(QStringLiteral("Mousepad")));
        QCOMPARE(state.correctionEvents().pendingCorrectionEvents().size(), 1);
        QCOMPARE(state.learnedWords().terms(), QStringList {QStringLiteral("Kubernetes")});
        QVERIFY(state.allVocabulary().contains(QStringLiteral("Kubernetes")));
        QVERIFY(TakeSettings::of(state.preferences(), state.allVocabulary(), AppToneCategory::general).keyterms().contains(QStringLiteral("Kubernetes")));

        // What was recorded is on disk for the next start.
        AppState &restarted = fixture.remake();
        QCOMPARE(restarted.correctionEvents().events().size(), 2);
        QCOMPARE(restarted.learnedWords().terms(), QStringList {QStringLiteral("Kubernetes")});
    }
};

int main(int argc, char *argv[])
{
    // A real X11 application, as the app is (tests otherwise run offscreen).
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    EditLearningDesktopTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "EditLearningDesktopTest.moc"
