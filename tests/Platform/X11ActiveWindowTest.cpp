// Where the focused window is, on an X server of the test's own: its place on the screen, and
// nothing (not the end of the process) when the window manager still names a window that is gone,
// as it does for a moment after the window closed.

#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/PrivateXServer.h"

#include <QTest>

using namespace murvane;

class X11ActiveWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PrivateXServer> m_server;
    Display *m_display = nullptr;

    // Names `window` the active one, as a window manager does.
    void makeActive(Window window)
    {
        const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", xlib::False);
        XChangeProperty(m_display, DefaultRootWindow(m_display), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&window), 1);
        XSync(m_display, xlib::False);
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<test::PrivateXServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        m_display = XOpenDisplay(m_server->displayName().constData());
        QVERIFY(m_display);
    }

    void cleanupTestCase()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void focusedWindowGeometry_data()
    {
        QTest::addColumn<bool>("gone");
        QTest::newRow("the active window") << false;
        QTest::newRow("an active window that is gone") << true;
    }
    void focusedWindowGeometry()
    {
        QFETCH(bool, gone);
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 40, 30, 200, 100, 0, 0, 0);
        XMapWindow(m_display, window);
        makeActive(window);
        if (gone) {
            XDestroyWindow(m_display, window);
            XSync(m_display, xlib::False);
        }
        X11ActiveWindow active(QString::fromLatin1(m_server->displayName()));
        QVERIFY(active.isAvailable());
        QCOMPARE(active.focusedWindowGeometry(), gone ? std::nullopt : std::optional(QRect(40, 30, 200, 100)));
        if (!gone)
            XDestroyWindow(m_display, window);
    }
};

QTEST_GUILESS_MAIN(X11ActiveWindowTest)
#include "X11ActiveWindowTest.moc"
