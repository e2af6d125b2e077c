// Window coverage as the X server tells it, on an X server of the test's own (no window manager,
// no compositor): another window over the whole of ours covers it; taken away, it does not.

#include "Platform/X11/X11WindowCoverage.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/PrivateXServer.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

class X11WindowCoverageTest : public QObject {
    Q_OBJECT

private slots:
    void reportsAWindowCoveredWhole()
    {
        test::PrivateXServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        Display *display = XOpenDisplay(server.displayName().constData());
        QVERIFY(display);
        const Window root = DefaultRootWindow(display);
        const Window ours = XCreateSimpleWindow(display, root, 10, 10, 100, 100, 0, 0, 0);
        const Window other = XCreateSimpleWindow(display, root, 0, 0, 300, 300, 0, 0, 0);
        XMapWindow(display, ours);
        XSync(display, xlib::False);

        X11WindowCoverage coverage(QString::fromLatin1(server.displayName()));
        QSignalSpy changed(&coverage, &WindowCoverage::coveredChanged);
        QVERIFY(coverage.watch(ours));
        XMapRaised(display, other);
        XSync(display, xlib::False);
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).value<quintptr>(), quintptr(ours));
        QVERIFY(changed.last().at(1).toBool());

        XUnmapWindow(display, other);
        XSync(display, xlib::False);
        QTRY_VERIFY(!changed.last().at(1).toBool());

        // Forgotten (the window is about to go): no more reports.
        coverage.forget(ours);
        const qsizetype reports = changed.count();
        XMapRaised(display, other);
        XSync(display, xlib::False);
        QTest::qWait(200);
        QCOMPARE(changed.count(), reports);
        XCloseDisplay(display);
    }

    void withoutADisplayNothingIsWatched()
    {
        X11WindowCoverage coverage(QStringLiteral(":9999"));
        QVERIFY(!coverage.watch(42));
    }
};

QTEST_GUILESS_MAIN(X11WindowCoverageTest)
#include "X11WindowCoverageTest.moc"
