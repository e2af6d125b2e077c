// The overlay on two monitors, through the app as main() builds it: with the window the user types
// into on one monitor and the pointer on the other, the overlay shows on the typing window's
// monitor, both ways round. An X server of the test's own split into two RandR monitors, with a
// window manager; the dictation key held with xdotool. Runs under scripts/desktop-session.

#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "Application/AppRoot.h"
#include "Application/LaunchWindowPolicy.h"
#include "Application/LinuxPlatformBackends.h"
#include "Application/MurvaneApp.h"
#include "Overlay/OverlayController.h"
#include "Overlay/OverlayPanel.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "testlib/DesktopCommands.h"
#include "testlib/PrivateXServer.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"

#include <QApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>

using namespace murvane;

namespace {

// Two side-by-side monitors of the server's one output, as RandR names them for as long as this
// connection lives (the server drops a client's monitors when it goes).
class TwoMonitors {
public:
    // Opens a connection of its own rather than Qt's, and holds it for the object's life, so the
    // monitors last as long as this object does.
    explicit TwoMonitors(const QByteArray &display) : m_display(XOpenDisplay(display.constData()))
    {
        // With no connection, no monitors are made; initTestCase's check for two screens then
        // fails.
        if (!m_display)
            return;
        const Window root = DefaultRootWindow(m_display);
        XRRScreenResources *resources = XRRGetScreenResourcesCurrent(m_display, root);
        // Half the display's width: with main's 1600x600 server, each monitor is 800x600.
        const int width = DisplayWidth(m_display, DefaultScreen(m_display)) / 2;
        const int height = DisplayHeight(m_display, DefaultScreen(m_display));
        for (int i = 0; i < 2; ++i) {
            // The first holds the output, so the server makes no monitor of its own for it.
            const bool withOutput = i == 0 && resources && resources->noutput > 0;
            // Allocates room for one output for the first monitor and none for the second.
            XRRMonitorInfo *monitor = XRRAllocateMonitor(m_display, withOutput ? 1 : 0);
            if (withOutput)
                monitor->outputs[0] = resources->outputs[0];
            monitor->name = XInternAtom(m_display, i == 0 ? "MURVANE-LEFT" : "MURVANE-RIGHT", False);
            // Lays the monitors side by side: i = 0 gives x = 0, and i = 1 gives x = 800.
            monitor->x = i * width;
            monitor->width = width;
            monitor->height = height;
            // A physical size a quarter of the pixel size, e.g. 200 by 150 mm for 800x600.
            monitor->mwidth = width / 4;
            monitor->mheight = height / 4;
            XRRSetMonitor(m_display, root, monitor);
            // Frees the local allocation once XRRSetMonitor has been sent for it.
            XRRFreeMonitors(monitor);
        }
        if (resources)
            XRRFreeScreenResources(resources);
        // Makes the server apply both monitors before main starts QApplication, so Qt finds two
        // screens when it connects.
        XSync(m_display, False);
    }
    ~TwoMonitors()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

private:
    // Null when XOpenDisplay failed; the destructor checks for this.
    Display *m_display;
};

} // namespace

// Runs the app in-process with a window manager on the private server. It moves a typing window
// and the pointer onto opposite monitors and holds the dictation key. It then checks which monitor
// the overlay's centre falls on.
class OverlayScreenDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // The openbox process, started in initTestCase and stopped in cleanupTestCase.
    QProcess m_windowManager;

private slots:
    void initTestCase()
    {
        // Two screens only if main's TwoMonitors took effect before QApplication connected.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        m_home = std::make_unique<test::TempHome>();
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start(QStringLiteral("openbox"), {});
        QVERIFY2(m_windowManager.waitForStarted(5000), "openbox is missing (scripts/install-deps)");
        // Waits up to 10 s for the root window's _NET_SUPPORTING_WM_CHECK property to name a
        // window, which happens once the window manager is running.
        QVERIFY(QTest::qWaitFor([] { return test::runCommand(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                                              .value_or(QString()).contains(QLatin1String("window id")); },
                                10000));
    }

    void cleanupTestCase() { test::stopProcess(m_windowManager); }

    void overlayGoesWhereTheTypingWindowIs()
    {
        {
            // The inner block ends the store's and preferences' lifetime before MurvaneApp is
            // built from the same settings file.
            JsonSettingsStore store(AppPaths::settingsFilePath());
            Preferences preferences(store);
            preferences.setTriggerMode(TriggerMode::holdToTalk);
            // Hold-to-talk on this key, which the test presses as Alt_L with xdotool.
            preferences.setTriggerKey(TriggerKey::leftOption());
            preferences.setLaunchAtLogin(false);
            preferences.setLastRunAppVersion(LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo()));
        }
        AppRoot::Options options;
        options.withShell = false;
        options.autostart = true;
        AppDelegate::Environment environment = AppDelegate::Environment::system(QString());
        environment.trayShown = [] { return true; };
        MurvaneApp app(linuxPlatformBackends(QCoreApplication::applicationFilePath()), options, environment);
        AppRoot &root = app.delegate().root();
        app.launch();
        // Without an active dictation watch, holding the key later would start nothing and the
        // phase waits would time out.
        QVERIFY2(root.dictation().isActive(), "the dictation key is not watched");

        test::TextWindowProcess typing;
        QVERIFY(typing.start());
        const std::optional<QString> typingWindow
            = test::runCommand(QStringLiteral("xdotool"), {"search", "--sync", "--pid", QString::number(typing.pid())});
        QVERIFY(typingWindow);
        // xdotool can print several window ids for one process, one per line; the last one is
        // used.
        const QString window = typingWindow->split(QLatin1Char('\n'), Qt::SkipEmptyParts).last();

        const QList<QScreen *> screens = QGuiApplication::screens();
        // typingOn = 1 puts the typing window on the right screen and the pointer on the left; 0
        // reverses this.
        for (int typingOn : {1, 0}) {
            const QRect typingScreen = screens.at(typingOn)->geometry();
            const QRect pointerScreen = screens.at(1 - typingOn)->geometry();
            // Moves the window 100 px into the typing screen, e.g. x = 800 + 100 = 900 for the
            // right screen.
            QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"windowmove", "--sync", window,
                                                                 QString::number(typingScreen.x() + 100), "100"}));
            QVERIFY(test::activateWindow(window));
            QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"mousemove", QString::number(pointerScreen.center().x()),
                                                                 QString::number(pointerScreen.center().y())}));
            // Waits until Qt itself sees the pointer on the other screen before the key goes down.
            QTRY_VERIFY(pointerScreen.contains(QCursor::pos()));

            QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"keydown", "Alt_L"}));
            // Phases past idle and arming mean a take is under way.
            QTRY_VERIFY_WITH_TIMEOUT(root.dictation().phase() != DictationCoordinator::Phase::idle
                                         && root.dictation().phase() != DictationCoordinator::Phase::arming,
                                     10000);
            auto *panel = dynamic_cast<OverlayPanel *>(root.overlay().surface());
            QVERIFY(panel);
            // Reads the geometry only once the panel is shown and no longer preparing, when its
            // placement is final.
            QTRY_VERIFY_WITH_TIMEOUT(panel->window()->isVisible() && !panel->isPreparing(), 10000);
            const QRect shown = panel->window()->geometry();
            // Releases the key before the check, so a failing QVERIFY2, which returns at once,
            // does not leave Alt_L held.
            QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"keyup", "Alt_L"}));
            QVERIFY2(typingScreen.contains(shown.center()),
                     qPrintable(QStringLiteral("typing on %1, the overlay at %2,%3")
                                    .arg(screens.at(typingOn)->name())
                                    .arg(shown.center().x())
                                    .arg(shown.center().y())));
            // The take must be back to idle before the next round's key press.
            QTRY_COMPARE_WITH_TIMEOUT(root.dictation().phase(), DictationCoordinator::Phase::idle, 15000);
        }
    }
};

// An X server of the test's own, split in two, which Qt must connect to from the start.
int main(int argc, char **argv)
{
    // A 1600x600 screen at 24-bit depth, which TwoMonitors splits into two 800-wide halves.
    test::PrivateXServer server(QStringLiteral("1600x600x24"));
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    // Kept until main returns; its connection's monitors go when it is destroyed.
    const TwoMonitors monitors(server.displayName());
    // Set before QApplication is built, since Qt's xcb connection is made in its constructor.
    qputenv("DISPLAY", server.displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // Keeps the application from quitting when the app's last window closes during a take.
    QApplication::setQuitOnLastWindowClosed(false);
    OverlayScreenDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OverlayScreenDesktopTest.moc"
