// Whether an item's window can be seen, as the views read it (`item.OnScreen.shown`), on the test
// session's display and window manager: the window shown, not minimized, exposed and not covered
// whole. A change of any of the three is followed, and so is the item
// moving to another window; attached to an object that is not an item (the wave's clock), it
// follows the item that holds it.

#include "Platform/WindowCoverage.h"
#include "Theme/OnScreen.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

enum class Change { minimize, hide, otherWorkspace, cover };

void apply(QWindow &window, Change change, bool away)
{
    switch (change) {
    case Change::minimize:
        away ? window.showMinimized() : window.showNormal();
        break;
    case Change::hide:
        away ? window.hide() : window.show();
        break;
    case Change::otherWorkspace:
        // The window manager unmaps it: unexposed, yet neither hidden nor minimized.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop_for_window"),
                                                     QString::number(window.winId()), away ? QStringLiteral("1") : QStringLiteral("0")});
        break;
    case Change::cover:
        window.setProperty(WindowCoverage::coveredProperty, away);
        break;
    }
}

// As QML makes it for `object.OnScreen`: owned by the object.
OnScreen *onScreenOf(QObject *object)
{
    return OnScreen::qmlAttachedProperties(object);
}

} // namespace

Q_DECLARE_METATYPE(Change)

class OnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheWindow_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("minimized") << Change::minimize;
        QTest::newRow("hidden") << Change::hide;
        QTest::newRow("on another workspace") << Change::otherWorkspace;
        QTest::newRow("covered whole") << Change::cover;
    }
    void followsTheWindow()
    {
        QFETCH(Change, change);
        QQuickWindow window;
        window.resize(200, 100);
        QQuickItem panel(window.contentItem());
        QObject wave(&panel);
        OnScreen *onScreen = onScreenOf(&wave);
        QVERIFY(onScreen);
        QVERIFY(!onScreen->shown());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(onScreen->shown());
        QSignalSpy changed(onScreen, &OnScreen::shownChanged);
        apply(window, change, true);
        QTRY_VERIFY(!onScreen->shown());
        apply(window, change, false);
        QTRY_VERIFY(onScreen->shown());
        QCOMPARE(changed.count(), 2);
    }

    void followsTheItemToAnotherWindow()
    {
        QQuickWindow hidden;
        QQuickWindow shown;
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QQuickItem item(hidden.contentItem());
        OnScreen *onScreen = onScreenOf(&item);
        QVERIFY(!onScreen->shown());
        item.setParentItem(shown.contentItem());
        QVERIFY(onScreen->shown());
        item.setParentItem(nullptr);
        QVERIFY(!onScreen->shown());
    }
};

QTEST_MAIN(OnScreenTest)
#include "OnScreenTest.moc"
