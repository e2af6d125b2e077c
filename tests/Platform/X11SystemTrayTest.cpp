// The look-out for an XEmbed tray, on an X server of the test's own where the test plays the
// panel: its manager taking or giving up _NET_SYSTEM_TRAY_S0 is announced by the X server as it
// happens, and nothing comes while nothing happens.

#include "Platform/X11/X11SystemTray.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/PrivateXServer.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

// A panel's tray manager: a window of its own connection owns the selection while it runs.
Display *startTrayManager(const QByteArray &displayName)
{
    Display *panel = XOpenDisplay(displayName.constData());
    if (!panel)
        return nullptr;
    const Window window = XCreateSimpleWindow(panel, DefaultRootWindow(panel), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(panel, XInternAtom(panel, "_NET_SYSTEM_TRAY_S0", xlib::False), window, CurrentTime);
    XSync(panel, xlib::False);
    return panel;
}

} // namespace

class X11SystemTrayTest : public QObject {
    Q_OBJECT

private slots:
    void announcesATrayThatComesAndGoes()
    {
        test::PrivateXServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        X11SystemTray tray(QString::fromLatin1(server.displayName()));
        QVERIFY(!tray.isPresent());
        QSignalSpy changed(&tray, &XEmbedTrayPresence::changed);
        QVERIFY(tray.watch());
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);

        Display *panel = startTrayManager(server.displayName());
        QVERIFY(panel);
        QVERIFY(changed.wait(5000));
        QVERIFY(tray.isPresent());

        // The panel quits: the selection goes with its connection.
        XCloseDisplay(panel);
        QTRY_COMPARE(changed.count(), 2);
        QVERIFY(!tray.isPresent());

        // Once the icon is made the watch ends: a later panel is Qt's own business.
        tray.stopWatching();
        panel = startTrayManager(server.displayName());
        QVERIFY(panel);
        QVERIFY(tray.isPresent());
        QTest::qWait(200);
        QCOMPARE(changed.count(), 2);
        XCloseDisplay(panel);
    }

    // One that came between the caller's last look and the watch is announced all the same.
    void aTrayAlreadyThereIsAnnouncedWhenTheWatchStarts()
    {
        test::PrivateXServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        X11SystemTray tray(QString::fromLatin1(server.displayName()));
        Display *panel = startTrayManager(server.displayName());
        QVERIFY(panel);
        QSignalSpy changed(&tray, &XEmbedTrayPresence::changed);
        QVERIFY(tray.watch());
        QVERIFY(changed.wait(5000));
        QVERIFY(tray.isPresent());
        XCloseDisplay(panel);
    }

    void withoutADisplayThereIsNothingToWatch()
    {
        X11SystemTray tray(QStringLiteral(":9999"));
        QVERIFY(!tray.isPresent());
        QVERIFY(!tray.watch());
        tray.stopWatching();
    }
};

QTEST_GUILESS_MAIN(X11SystemTrayTest)
#include "X11SystemTrayTest.moc"
