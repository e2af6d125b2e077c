// The X server going away under the app (a logout where X ends first, an X crash) while changes
// wait on a full disk: no signal comes. Once space is back, every store's file holds what the user
// changed after the app has ended, an edit left open in a History row included; while the disk is
// still full, the log names every file whose change is lost. The app runs in a process of its own
// (this test, started again) on the fake platform, with its window on an X server of the test's
// own, which the test kills; the disk is a small tmpfs in a mount namespace the test and the app
// share (testlib/SmallDisk.h).

#include "App/AppState.h"
#include "App/Lists/CorrectionEventsModel.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "Application/MurvaneApp.h"
#include "Application/ProcessEnd.h"
#include "Corrections/CorrectionsEditor.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/LearnedVocabularyStore.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowShell.h"
#include "Platform/X11/X11DisplayLoss.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/DataFiles.h"
#include "Support/Log.h"
#include "Support/SystemLogSink.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakePlatform.h"
#include "testlib/PrivateXServer.h"
#include "testlib/SmallDisk.h"
#include "testlib/TempHome.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unistd.h>

using namespace murvane;
using namespace murvane::test;

namespace {

const QByteArray childFlag = "--lost-display-child";
const QString editedText = QStringLiteral("edited while the disk was full");
const QString openEditText = QStringLiteral("typed into a row left open");
const QString lateTakeText = QStringLiteral("said as the display went");

// What the ending has logged so far, for a main thread that waits on it.
std::mutex endingMutex;
std::condition_variable endingLogged;
QStringList endingLines; // under endingMutex

QString namespaceProblem;

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// Every error line, as it is logged, from whichever thread: the log file sits on the full disk.
class EchoingLogSink final : public SystemLogSink {
public:
    explicit EchoingLogSink(std::shared_ptr<SystemLogSink> inner) : m_inner(std::move(inner)) {}

    void write(const QString &subsystem, const QString &category, SystemLogLevel level, const QString &message) override
    {
        if (level == SystemLogLevel::error) {
            say("log: " + message.toUtf8());
            std::lock_guard lock(endingMutex);
            endingLines.append(message);
            endingLogged.notify_all();
        }
        m_inner->write(subsystem, category, level, message);
    }

private:
    std::shared_ptr<SystemLogSink> m_inner;
};

void collect(QQuickItem *under, const QString &name, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        collect(child, name, found);
    }
}

// The History row's text field that shows `text`.
QQuickItem *rowText(MainWindowController &window, const QString &text)
{
    if (!window.window())
        return nullptr;
    QList<QQuickItem *> fields;
    collect(window.window()->contentItem(), QStringLiteral("rowText"), fields);
    const auto found = std::find_if(fields.cbegin(), fields.cend(),
                                    [&text](QQuickItem *field) { return field->property("text").toString() == text; });
    return found == fields.cend() ? nullptr : *found;
}

std::optional<QUuid> historyId(const AppState &state, const QString &text)
{
    for (const HistoryEntry &entry : state.history().entries()) {
        if (entry.text == text)
            return entry.id;
    }
    return std::nullopt;
}

// The user's changes, each through what its page calls, and an edit left open in a History row.
bool change(MurvaneApp &app)
{
    AppState &state = app.root().appState();
    const std::optional<QUuid> edited = historyId(state, QStringLiteral("first entry"));
    const std::optional<QUuid> deleted = historyId(state, QStringLiteral("second entry"));
    const QList<CorrectionEvent> pending = state.correctionEvents().pendingCorrectionEvents();
    if (!edited || !deleted || pending.isEmpty())
        return false;
    state.preferences().setEditLearningEnabled(false);
    state.history().updateHistoryEntry(*edited, editedText);
    state.history().removeHistoryEntry(*deleted);
    state.replacements().addCorrection(QStringLiteral("teh"), QStringLiteral("the"));
    state.shortcuts().addSnippet(QStringLiteral("sig"), QStringLiteral("Kind regards"));
    state.manualWords().addHint(QStringLiteral("zebrafish"));
    state.learnedWords().removeLearnedTerm(QStringLiteral("Quokka"));
    state.correctionEvents().dismissCorrectionEvent(pending.first().id);
    // The failed writes of the two files written on their own threads have come back, and the
    // History rows stand again.
    QQuickItem *open = nullptr;
    if (!QTest::qWaitFor([&] {
            open = rowText(app.root().mainWindow(), QStringLiteral("third entry"));
            return open && !app.root().historyStore().fileError().isEmpty()
                && !app.root().settingsStore().writeError().isEmpty();
        }, 10000))
        return false;
    // Last, left open: no rebuild stores it before the end.
    open->forceActiveFocus();
    open->setProperty("text", openEditText);
    return open->hasFocus();
}

// An application whose main thread can be held up for good while it holds a lock that a store's
// write takes: the list of events posted to the main thread, which the stores' writers and the
// stores' change signals post to once a file is written.
class HoldingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    // From now on, the main thread's next post of an event that may be compressed holds it there.
    void holdOnNextPost() { m_hold = true; }

protected:
    bool compressEvent(QEvent *event, QObject *receiver, QPostEventList *events) override
    {
        if (m_hold && QThread::currentThread() == thread()) {
            say("holding");
            std::mutex never;
            std::unique_lock lock(never);
            std::condition_variable().wait(lock, [] { return false; });
        }
        return QApplication::compressEvent(event, receiver, events);
    }

private:
    std::atomic<bool> m_hold{false};
};

// Blocks the calling thread until a logged line contains `text`, then `more` longer: waits on a
// condition, as a main thread waits on a lock or a queued call.
void waitForLogged(const QString &text, std::chrono::milliseconds more)
{
    std::unique_lock lock(endingMutex);
    endingLogged.wait(lock, [&text] {
        return std::any_of(endingLines.cbegin(), endingLines.cend(),
                           [&text](const QString &line) { return line.contains(text); });
    });
    endingLogged.wait_for(lock, more, [] { return false; });
}

// --- The app's side: as main() watches the display, then the app with its window on History;
// "ready", then "changed" once the changes are made (on "change" from the test), "holding" once
// its main thread is held (on "hold"), and "waiting" once it waits (on "wait ..."): until the
// ending has begun and half a second more ("wait a while"), or until its part went off the main
// thread ("wait past the backstop"); a take is then added to History. ---
int runApp(int argc, char **argv)
{
    if (!X11DisplayLoss::install(&ProcessEnd::endForLostDisplay)) {
        say("no display");
        return 5;
    }
    HoldingApplication application(argc, argv);
    X11DisplayLoss::adoptApplicationConnection();
    FakePlatform platform;
    AppRoot::Options options;
    options.withShell = false;
    MurvaneApp app(platform.backends(), options, AppDelegate::Environment::system(QString()));
    app.launch();
    Log::setSystemSink(std::make_shared<EchoingLogSink>(platform.logSink));
    MainWindowController &window = app.root().mainWindow();
    window.openMainWindow(SidebarSection::history);
    if (!QTest::qWaitFor([&] { return rowText(window, QStringLiteral("third entry")) != nullptr; }, 30000)) {
        say("no History rows");
        return 4;
    }
    // What the start wrote is on the disk before the test takes its measure of it.
    if (auto *settings = dynamic_cast<JsonSettingsStore *>(&app.root().settingsStore()))
        settings->flush();
    app.root().historyStore().flush();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0)
            return;
        if (QByteArray(line).startsWith("hold")) {
            // Two posts: the second finds the first waiting and is offered for compression.
            application.holdOnNextPost();
            for (int i = 0; i < 2; ++i)
                QCoreApplication::postEvent(&input, new QEvent(QEvent::User));
            return;
        }
        if (QByteArray(line).startsWith("wait")) {
            say("waiting");
            if (QByteArray(line).startsWith("wait a while"))
                waitForLogged(QStringLiteral("the X server went away; ending"), std::chrono::milliseconds(500));
            else
                waitForLogged(QStringLiteral("written without it"), std::chrono::milliseconds(0));
            app.root().historyStore().append(lateTakeText, 2.0, std::nullopt);
            return;
        }
        say(change(app) ? "changed" : "not changed");
    });
    say("ready");
    return application.exec();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class LostDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void everyChangeOutlivesTheXServer_data()
    {
        QTest::addColumn<bool>("spaceBack");
        QTest::addColumn<bool>("mainHeld"); // the main thread held for good, holding the lock of its event list
        // The main thread waits as the display goes, then adds a take to History: "" none.
        QTest::addColumn<QByteArray>("mainWaits");
        QTest::newRow("space back") << true << false << QByteArray();
        QTest::newRow("still full") << false << false << QByteArray();
        QTest::newRow("space back, the main thread held") << true << true << QByteArray();
        QTest::newRow("still full, the main thread held") << false << true << QByteArray();
        // Back within the quit's backstop: it writes everything itself, the take included.
        QTest::newRow("space back, the main thread waits a while") << true << false << QByteArray("wait a while");
        // Back once the part went off it: it changes nothing beside it (the take is dropped).
        QTest::newRow("space back, the main thread waits past the backstop")
            << true << false << QByteArray("wait past the backstop");
    }

    void everyChangeOutlivesTheXServer()
    {
        QFETCH(bool, spaceBack);
        QFETCH(bool, mainHeld);
        QFETCH(QByteArray, mainWaits);
        if (!namespaceProblem.isEmpty())
            QSKIP(qPrintable(namespaceProblem));
        TempHome home;
        SmallDisk disk(home.path());
        QVERIFY(disk.isMounted());

        // What the user has: three dictations, two learned words, a correction to review.
        const DataFiles files = DataFiles::in(AppPaths::supportDirectory());
        {
            HistoryStore history(files.history);
            for (const char *text : {"third entry", "second entry", "first entry"})
                history.append(QString::fromLatin1(text), 1.0, std::nullopt);
            QVERIFY(history.flush());
            LearnedVocabularyStore(files.learnedVocabulary).merge({QStringLiteral("Quokka"), QStringLiteral("Wombat")});
            CorrectionEventStore(files.correctionEvents)
                .add({QUuid::createUuid(), QStringLiteral("recieve"), QStringLiteral("receive"), std::nullopt,
                      QDateTime::currentDateTimeUtc(), CorrectionEventStatus::pending});
        }
        const QStringList paths{AppPaths::settingsFilePath(), files.history, files.corrections, files.snippets,
                                files.manualHints, files.learnedVocabulary, files.correctionEvents};

        PrivateXServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        QProcess app;
        const auto stopApp = qScopeGuard([&app] { stopProcess(app); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.displayName()));
        // Caches off the small disk: Mesa's shader cache maps its index file, and a page of it
        // touched on a full disk kills the process (SIGBUS) before anything else is seen.
        QTemporaryDir cache;
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        app.setProgram(QCoreApplication::applicationFilePath());
        app.setArguments({QString::fromLatin1(childFlag)});
        app.start();
        QStringList lines;
        const auto saw = [&](const QString &line) {
            while (app.canReadLine())
                lines << QString::fromUtf8(app.readLine()).trimmed();
            return lines.contains(line);
        };
        const auto waitFor = [&](const QString &line) {
            return QTest::qWaitFor([&] { return saw(line) || app.state() == QProcess::NotRunning; }, 60000) && saw(line);
        };
        // What the app said, for a case that failed.
        const auto told = [&] {
            saw(QString());
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromUtf8(app.readAllStandardError())
                + QStringLiteral("\n(state %1, status %2)").arg(int(app.state())).arg(app.exitCode());
        };
        QVERIFY2(waitFor(QStringLiteral("ready")), qPrintable(told()));
        QHash<QString, QByteArray> before;
        for (const QString &path : paths)
            before.insert(path, readBytes(path));

        QVERIFY(disk.fill());
        app.write("change\n");
        QVERIFY2(waitFor(QStringLiteral("changed")), qPrintable(told()));
        // Nothing of it reached the disk.
        for (const QString &path : paths)
            QVERIFY2(readBytes(path) == before.value(path), qPrintable(path));

        if (spaceBack)
            disk.free();
        if (mainHeld) {
            app.write("hold\n");
            QVERIFY2(waitFor(QStringLiteral("holding")), qPrintable(told()));
        }
        if (!mainWaits.isEmpty()) {
            app.write(mainWaits + '\n');
            QVERIFY2(waitFor(QStringLiteral("waiting")), qPrintable(told()));
        }
        server.kill();
        QVERIFY2(app.waitForFinished(15000), "still running");
        saw(QString());
        const QString said = lines.join(QLatin1Char('\n')) + QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(said));
        // What the ending logged.
        const qsizetype ending = lines.indexOf(QStringLiteral("log: the X server went away; ending"));
        QVERIFY2(ending >= 0, qPrintable(said));
        const QString ended = lines.mid(ending).join(QLatin1Char('\n'));
        QVERIFY2(!ended.contains(QStringLiteral("ended at once")), qPrintable(ended));

        if (!spaceBack) {
            disk.free();
            for (const QString &path : paths)
                QVERIFY2(readBytes(path) == before.value(path), qPrintable(path));
            // Each file is named, as its change is lost (the open edit with history.json).
            for (const QString &path : paths)
                QVERIFY2(ended.contains(QFileInfo(path).fileName() + QStringLiteral(" could not be")),
                         qPrintable(path + QLatin1Char('\n') + ended));
            return;
        }
        QVERIFY2(!ended.contains(QStringLiteral("could not be")), qPrintable(ended));
        // A main thread held for good, or back too late, wrote nothing of it: it was written without it.
        const bool backLate = mainWaits == "wait past the backstop";
        QCOMPARE(ended.contains(QStringLiteral("written without it")), mainHeld || backLate);
        QCOMPARE(JsonSettingsStore(AppPaths::settingsFilePath()).value(QStringLiteral("editLearningEnabled")), QVariant(false));
        const HistoryStore written(files.history);
        QStringList history;
        for (const HistoryEntry &entry : written.entries())
            history.append(entry.text);
        if (mainWaits == "wait a while")
            QCOMPARE(history, (QStringList{lateTakeText, editedText, openEditText}));
        else
            QCOMPARE(history, (QStringList{editedText, openEditText}));
        QCOMPARE(CorrectionsEditor(files.corrections).entries().value(0).find, QStringLiteral("teh"));
        QCOMPARE(CorrectionsEditor(files.snippets).entries().value(0).find, QStringLiteral("sig"));
        QCOMPARE(LearnedVocabularyStore(files.manualHints).terms(), QStringList{QStringLiteral("zebrafish")});
        QCOMPARE(LearnedVocabularyStore(files.learnedVocabulary).terms(), QStringList{QStringLiteral("Wombat")});
        QCOMPARE(CorrectionEventStore(files.correctionEvents).events().value(0).status, CorrectionEventStatus::dismissed);
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && QByteArray(argv[1]) == childFlag)
        return runApp(argc, argv);
    namespaceProblem = enterPrivateMountNamespace();
    QCoreApplication application(argc, argv);
    LostDisplayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LostDisplayTest.moc"
