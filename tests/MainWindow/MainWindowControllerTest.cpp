#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"
#include "Platform/WindowCoverage.h"
#include "Views/LinkedModules.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// By the visual tree: the view's root item has no QObject parent in the window.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return window ? findItem(window->contentItem(), name) : nullptr;
}

// Records what it is asked to watch; coverage is reported by hand.
class RecordingCoverage : public WindowCoverage {
public:
    bool watch(quintptr windowId) override
    {
        watched.append(windowId);
        return true;
    }
    void forget(quintptr windowId) override { watched.removeAll(windowId); }

    QList<quintptr> watched;
};

} // namespace

class MainWindowControllerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A broken binding or a failed import in the window's views fails the test (the offscreen
        // platform's own notes do not).
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:|\\.qml|QML|[Bb]inding")));
    }

    void opensOnTheRequestedSection()
    {
        MainWindowFixture fixture;
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
        QVERIFY(!controller.isOpen());
        controller.openMainWindow(SidebarSection::settings);
        QVERIFY2(controller.loadError().isEmpty(), qPrintable(controller.loadError()));
        QVERIFY(controller.isOpen());
        QQuickWindow *window = controller.window();
        QCOMPARE(window->title(), QStringLiteral("Murvane"));
        QCOMPARE(window->size(), QSize(960, 640));
        QCOMPARE(window->minimumSize(), QSize(760, 520));
        QCOMPARE(fixture.router.selection(), SidebarSection::settings);
        QVERIFY(findItem(window, QStringLiteral("loadingScreen")));
        QTRY_VERIFY(findItem(window, QStringLiteral("sidebarWindow")));
        QTRY_VERIFY(findItem(window, QStringLiteral("settingsPage")));
        QVERIFY(findItem(window, QStringLiteral("nav-settings")));
    }

    void openingAgainRaisesTheSameWindow()
    {
        MainWindowFixture fixture;
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
        QSignalSpy opened(&controller, &MainWindowController::windowOpened);
        controller.openMainWindow();
        QQuickWindow *window = controller.window();
        MainWindowShell *shell = controller.shell();
        QTRY_COMPARE(shell->screen(), MainWindowShell::Screen::sidebar);
        controller.openMainWindow(SidebarSection::history);
        QCOMPARE(controller.window(), window);
        QCOMPARE(controller.shell(), shell);
        QCOMPARE(opened.count(), 1);
        QTRY_VERIFY(findItem(window, QStringLiteral("historyPage")));
    }

    // Nothing of the window's outlives it: the scene goes when it closes, and the next opening
    // starts afresh (the session, already restored, lets it choose its route at once). The
    // section is kept.
    void closingReleasesTheScene()
    {
        MainWindowFixture fixture;
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
        controller.openMainWindow(SidebarSection::dictionary);
        QPointer<QQuickWindow> window = controller.window();
        QPointer<MainWindowShell> shell = controller.shell();
        QTRY_COMPARE(shell->screen(), MainWindowShell::Screen::sidebar);
        shell->showAccount();
        QSignalSpy released(&controller, &MainWindowController::windowReleased);
        controller.closeMainWindow();
        QVERIFY(released.wait(2000));
        QVERIFY(!window);
        QVERIFY(!shell);
        QVERIFY(!controller.window());
        QCOMPARE(fixture.router.selection(), SidebarSection::dictionary);

        controller.openMainWindow();
        QVERIFY(controller.shell());
        QVERIFY(!controller.shell()->showingAccount());
        QTRY_VERIFY(findItem(controller.window(), QStringLiteral("dictionaryPage")));
    }

    // However the window comes up (opened by the user, or shown without focus after a login
    // start without a tray), its coverage is followed, and a fresh window after a close too.
    void everyOpeningFollowsTheCoverage_data()
    {
        QTest::addColumn<bool>("withoutFocus");
        QTest::newRow("opened") << false;
        QTest::newRow("shown without focus") << true;
    }

    void everyOpeningFollowsTheCoverage()
    {
        QFETCH(bool, withoutFocus);
        MainWindowFixture fixture;
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
        RecordingCoverage coverage;
        controller.setWindowCoverage(&coverage);
        for (int opening = 0; opening < 2; ++opening) {
            if (withoutFocus)
                controller.showWithoutFocus();
            else
                controller.openMainWindow();
            QQuickWindow *window = controller.window();
            QVERIFY(window && window->isVisible());
            QCOMPARE(coverage.watched, QList<quintptr>{window->winId()});
            emit coverage.coveredChanged(window->winId(), true);
            QCOMPARE(window->property(WindowCoverage::coveredProperty), QVariant(true));
            QSignalSpy released(&controller, &MainWindowController::windowReleased);
            controller.closeMainWindow();
            QVERIFY(released.wait(2000));
            QVERIFY(coverage.watched.isEmpty());
        }
    }

    void closeAndOpenAtOnceGivesAFreshWindow()
    {
        MainWindowFixture fixture;
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
        controller.openMainWindow();
        QPointer<MainWindowShell> first = controller.shell();
        controller.closeMainWindow();
        controller.openMainWindow();
        QVERIFY(!first);
        QVERIFY(controller.isOpen());
        QTest::qWait(50); // the first close's release runs and leaves the new window alone
        QVERIFY(controller.isOpen());
    }
};

QTEST_MAIN(MainWindowControllerTest)
#include "MainWindowControllerTest.moc"
