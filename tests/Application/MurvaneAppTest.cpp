// The application over fakes with its real window: the launch opens the window when no tray
// shows, the tray's commands and a second launch bring it forward, a key change reaches the key
// watch at once, a handed-over callback only counts while a sign-in waits, and quitting stores an
// edit still open in the window.
#include "App/AppState.h"
#include "App/Lists/HistoryModel.h"
#include "Application/MurvaneApp.h"
#include "Auth/WebAuthSession.h"
#include "History/HistoryStore.h"
#include "Hotkey/HotkeyMonitor.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowShell.h"
#include "Settings/Preferences.h"
#include "Tray/TrayShell.h"
#include "Views/LinkedModules.h"
#include "testlib/FakePlatform.h"
#include "testlib/TempHome.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace murvane;
using namespace murvane::test;

namespace {

AppDelegate::Environment environment()
{
    AppDelegate::Environment environment = AppDelegate::Environment::system(QString());
    environment.startRelaunch = [](const QString &) -> std::optional<QString> { return QStringLiteral("not here"); };
    environment.quit = [] {};
    return environment;
}

AppRoot::Options withoutTray()
{
    AppRoot::Options options;
    options.withShell = false;
    return options;
}

QAction *trayAction(TrayShell &tray, const QString &text)
{
    for (QAction *action : tray.menu().actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class MurvaneAppTest : public QObject {
    Q_OBJECT

private slots:
    void windowRequests()
    {
        TempHome home;
        FakePlatform platform;
        MurvaneApp app(platform.backends(), AppRoot::Options{}, environment());
        app.launch();

        // No tray on this display: the window opens at launch, and closing it keeps the app.
        QVERIFY(app.root().mainWindow().isOpen());
        QTRY_VERIFY(app.isMainWindowVisible());
        app.root().mainWindow().closeMainWindow();
        QVERIFY(!app.isMainWindowVisible());

        // The tray's Settings… opens the closed window on the settings section.
        TrayShell *tray = app.root().shell();
        QVERIFY(tray);
        QAction *settings = trayAction(*tray, QStringLiteral("Settings…"));
        QVERIFY(settings);
        settings->trigger();
        QTRY_VERIFY(app.isMainWindowVisible());
        QCOMPARE(app.root().mainRouter().selection(), SidebarSection::settings);

        // A second launch opens it again after it was closed, keeping the section.
        app.root().mainWindow().closeMainWindow();
        app.reopen();
        QTRY_VERIFY(app.isMainWindowVisible());
        QCOMPARE(app.root().mainRouter().selection(), SidebarSection::settings);
        app.reopen();
        QVERIFY(app.isMainWindowVisible());
    }

    // The window a launch opens draws its view slowly the first time (a software renderer
    // compiling its shaders on a busy machine): the main loop goes on turning meanwhile, so a quit
    // or anything else of the app's is not kept waiting behind the drawing.
    void theWindowsFirstDrawingKeepsNoOneWaiting()
    {
        TempHome home;
        FakePlatform platform;
        MurvaneApp app(platform.backends(), AppRoot::Options{}, environment());
        app.launch();
        MainWindowController &controller = app.root().mainWindow();
        QQuickWindow *window = controller.window();
        QVERIFY(window);
        QQuickItem *view = window->contentItem()->childItems().value(0);
        QVERIFY(view);
        // On the render thread: a frame that draws the view takes 1.5 s the first time.
        bool frameHasView = false;
        std::atomic<bool> slowed = false;
        std::atomic<QThread *> renderThread = nullptr;
        connect(window, &QQuickWindow::afterSynchronizing, window,
                [&] { frameHasView = view->opacity() > 0 && view->isVisible(); }, Qt::DirectConnection);
        connect(window, &QQuickWindow::beforeRendering, window, [&] {
            renderThread = QThread::currentThread();
            if (frameHasView && !slowed.exchange(true))
                QThread::msleep(1500);
        }, Qt::DirectConnection);

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, &ticks, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        sinceTick.start();
        ticks.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(controller.isDrawn(), 20000);
        ticks.stop();
        if (renderThread == QThread::currentThread())
            QSKIP("this platform draws on the main thread (MurvaneAppWindowDesktopTest runs this on the display)");
        QVERIFY2(slowed, "the view was drawn without the slow frame");
        QVERIFY2(longestGap < 1000,
                 qPrintable(QStringLiteral("the main loop stood still for %1 ms while the view was drawn").arg(longestGap)));
    }

    void keyChangeTakesEffectAtOnce()
    {
        TempHome home;
        FakePlatform platform;
        MurvaneApp app(platform.backends(), withoutTray(), environment());
        app.launch();
        app.root().mainWindow().closeMainWindow();

        AppState &state = app.root().appState();
        state.setTriggerKeyOption(TriggerKeyOption::rightOption);
        QCOMPARE(app.root().hotkeyMonitor().triggerKey(), TriggerKey::rightOption());
        state.preferences().setTriggerMode(TriggerMode::tapToggle);
        QCOMPARE(app.root().hotkeyMonitor().mode(), TriggerMode::tapToggle);
    }

    // Quitting takes the window's page before the window hides: an edit still open in a dictation
    // (here one kept open while another application is in front) is stored, and written, first.
    void openEditStoredOnQuit_data()
    {
        QTest::addColumn<bool>("fromTray");
        QTest::newRow("Ctrl+Q in the window") << false;
        QTest::newRow("the tray's Quit") << true;
    }

    void openEditStoredOnQuit()
    {
        QFETCH(bool, fromTray);
        TempHome home;
        FakePlatform platform;
        bool ended = false;
        AppDelegate::Environment ending = environment();
        ending.quit = [&ended] { ended = true; };
        MurvaneApp app(platform.backends(), AppRoot::Options{}, ending);
        app.launch();
        app.root().appState().history().appendHistory(QStringLiteral("Hello world"), 2.0, std::nullopt);
        MainWindowController &window = app.root().mainWindow();
        window.openMainWindow(SidebarSection::history);
        QTRY_VERIFY(window.shell()->route() != FirstRunRoute::loading);
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = findItem(window.window()->contentItem(), QStringLiteral("rowText"))));
        field->forceActiveFocus();
        QVERIFY(field->hasFocus());
        field->setProperty("text", QStringLiteral("Hello world!"));

        if (fromTray) {
            QAction *quit = trayAction(*app.root().shell(), QStringLiteral("Quit"));
            QVERIFY(quit);
            quit->trigger();
        } else {
            window.shell()->quit();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
        QCOMPARE(app.root().appState().history().entries().first().text, QStringLiteral("Hello world!"));
        QFile written(app.root().historyStore().filePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("Hello world!"));
    }

    void callbackOnlyWhileASignInWaits()
    {
        TempHome home;
        FakePlatform platform;
        MurvaneApp app(platform.backends(), withoutTray(), environment());
        const QUrl callback(QStringLiteral("murvane://auth-callback?code=abc"));
        QVERIFY(!app.handleCallbackUrl(callback));
        QVERIFY(!platform.logSink->entries().isEmpty());
        for (const auto &entry : platform.logSink->entries())
            QVERIFY(!entry.message.contains(QStringLiteral("abc")));
    }
};

QTEST_MAIN(MurvaneAppTest)
#include "MurvaneAppTest.moc"
