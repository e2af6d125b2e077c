// The real executable's window on a composited desktop of the test's own (Xvfb with openbox and
// picom, as most X11 desktops run), where the X server tells no client what covers its window: a
// window laid over the whole screen covers it, and the app stops what only moves there (its log
// says so); taken away, the window is in sight again.

#include "Platform/X11/XlibIncludes.h"
#include "Support/AppPaths.h"
#include "Support/AppVersion.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/PrivateDesktop.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace murvane;

namespace {

using test::appLog;

// The managed window of process `pid` (_NET_CLIENT_LIST, _NET_WM_PID), once mapped; 0 before.
Window windowOf(Display *display, qint64 pid)
{
    // The lambda reads a window property as a list of 32-bit items, up to `length` of them. Xlib
    // hands format-32 data back as an array of unsigned long, so it is copied at that width. A
    // failed call, an absent property or any other format gives an empty list.
    const auto property = [display](Window window, const char *name, Atom type, long length) {
        std::vector<unsigned long> values;
        Atom actual = xlib::None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        // The type argument filters the result: a property of another type returns no matching
        // data, so the list stays empty.
        if (XGetWindowProperty(display, window, XInternAtom(display, name, xlib::False), 0, length, xlib::False, type,
                               &actual, &format, &count, &remaining, &data) == Success
            && data && format == 32) {
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            values.assign(longs, longs + count);
        }
        // Whatever Xlib allocated is freed, even when the format check rejected it.
        if (data)
            XFree(data);
        return values;
    };
    // Only windows the window manager has put on its client list are searched, at most 1024 of
    // them. A window the manager has not yet managed is not found, and the caller keeps polling.
    for (const unsigned long window : property(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, 1024)) {
        // A window whose PID property does not hold exactly one value is skipped; an unset
        // property gives size 0.
        const std::vector<unsigned long> windowPid = property(window, "_NET_WM_PID", XA_CARDINAL, 1);
        XWindowAttributes attributes{};
        // Both the PID and the `IsViewable` map state must match. A window that exists but is not
        // yet shown returns 0, as the comment above the function says.
        if (windowPid.size() == 1 && qint64(windowPid.front()) == pid
            && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return window;
    }
    return 0;
}

} // namespace

class CoveredWindowDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void aWindowCoveredUnderACompositorStopsMoving()
    {
        const QString executable = test::executable();
        QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        test::PrivateDesktop desktop(true);
        QVERIFY2(desktop.error().isEmpty(), qPrintable(desktop.error()));
        Display *display = desktop.display();

        test::TempHome home;
        QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
        QFile settings(AppPaths::settingsFilePath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Written before the app starts, so the app reads these settings on its first launch here.
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("launchAtLogin"), false},
                                                 {QStringLiteral("lastRunAppVersion"), AppVersion::current()}})
                           .toJson());
        settings.close();
        // Its single-instance lock away from other tests' copies.
        QTemporaryDir runtime;
        // Owner-only access, as the XDG base directory rules require of a runtime folder.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), desktop.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

        // Started by hand, the app opens its window.
        QProcess app;
        // The guard stops the app on every way out of the test, including a failed check that
        // returns early.
        const auto stop = qScopeGuard([&] { test::stopProcess(app); });
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(executable, {});
        QVERIFY(app.waitForStarted(5000));
        Window window = 0;
        // The assignment inside the lambda keeps the found window for later; polling goes on for
        // up to 30 s.
        QVERIFY2(QTest::qWaitFor([&] { return (window = windowOf(display, app.processId())) != 0; }, 30000),
                 "the app's window did not open");

        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        // With `override_redirect`, the window manager neither places nor decorates the cover, so
        // it lies exactly over the screen from 0,0.
        attributes.override_redirect = xlib::True;
        attributes.background_pixel = BlackPixel(display, screen);
        const Window cover = XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(DisplayWidth(display, screen)),
                                           unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput,
                                           nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        // `XSync` waits until the server has handled the map before the test starts watching the
        // app's log.
        XSync(display, xlib::False);
        // The app's verdict is visible only as this text in its log.
        const bool covered = QTest::qWaitFor([] { return appLog().contains(QStringLiteral("main window covered whole")); }, 20000);
        // On a timeout, the whole log is printed so the failure can be read.
        if (!covered)
            std::fprintf(stderr, "the app's log:\n%s\n", qPrintable(appLog()));
        QVERIFY2(covered, "the app did not take its window for covered");

        // Destroying the cover uncovers the window, and the app should then log that it is in
        // sight again.
        XDestroyWindow(display, cover);
        XSync(display, xlib::False);
        QVERIFY2(QTest::qWaitFor([] { return appLog().contains(QStringLiteral("main window in sight again")); }, 20000),
                 "the app did not take its window for in sight again");

    }
};

// No `QApplication` is needed in the test process; it talks to the X server directly through Xlib.
QTEST_GUILESS_MAIN(CoveredWindowDesktopTest)
#include "CoveredWindowDesktopTest.moc"
