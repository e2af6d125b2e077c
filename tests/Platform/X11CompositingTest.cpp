// Compositing as the X server tells it: a compositing manager is the owner of _NET_WM_CM_S<screen>,
// on an X server of the test's own where the test plays the compositor.

#include "Platform/X11/X11Compositing.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/PrivateXServer.h"

#include <QTest>

using namespace murvane;

class X11CompositingTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheCompositorsSelection()
    {
        test::PrivateXServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        X11Compositing compositing(QString::fromLatin1(server.displayName()));
        QVERIFY(!compositing.isCompositing());

        // A compositor starts: it takes the selection with a window of its own.
        Display *compositor = XOpenDisplay(server.displayName().constData());
        QVERIFY(compositor);
        const Window window = XCreateSimpleWindow(compositor, DefaultRootWindow(compositor), 0, 0, 1, 1, 0, 0, 0);
        const Atom selection = XInternAtom(compositor, "_NET_WM_CM_S0", xlib::False);
        XSetSelectionOwner(compositor, selection, window, CurrentTime);
        XSync(compositor, xlib::False);
        QVERIFY(compositing.isCompositing());

        // It quits: the selection goes with its connection.
        XCloseDisplay(compositor);
        QTRY_VERIFY(!compositing.isCompositing());
    }

    void withoutAnyDisplayAWaylandSessionComposites()
    {
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        X11Compositing unreachable(QStringLiteral(":9999"));
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        QVERIFY(unreachable.isCompositing());
        qunsetenv("WAYLAND_DISPLAY");
        QVERIFY(!unreachable.isCompositing());
        if (!wayland.isEmpty())
            qputenv("WAYLAND_DISPLAY", wayland);
    }
};

QTEST_GUILESS_MAIN(X11CompositingTest)
#include "X11CompositingTest.moc"
