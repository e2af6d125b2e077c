#include "Network/HttpClient.h"
#include "Tray/MenuBarMenu.h"
#include "Tray/TrayShell.h"
#include "Update/CheckForUpdatesViewModel.h"
#include "Update/Updater.h"
#include "testlib/AppStateFixture.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

using Id = MenuBarMenu::ItemId;
Q_DECLARE_METATYPE(std::optional<murvane::SidebarSection>)
Q_DECLARE_METATYPE(murvane::DictationState)

namespace {

// The state, and an updater that can check (a loopback feed, never fetched here) or cannot (none).
struct MenuFixture {
    explicit MenuFixture(bool canCheck = true)
        : updater(http, canCheck ? QStringLiteral("http://127.0.0.1:9/feed.json") : QString(), QStringLiteral("1.0"))
    {
        updater.start();
    }

    MenuBarMenu::Item item(MenuBarMenu &menu, Id id)
    {
        for (const MenuBarMenu::Item &item : menu.items())
            if (item.id == id)
                return item;
        return {Id::separator, QStringLiteral("missing")};
    }

    AppStateFixture fixture;
    AppState &app = fixture.make();
    HttpClient http;
    Updater updater;
    CheckForUpdatesViewModel updates{updater};
};

} // namespace

class MenuBarMenuTest : public QObject {
    Q_OBJECT

private slots:
    void itemsInOrder()
    {
        MenuFixture f;
        MenuBarMenu menu(f.app, f.updates);
        QStringList texts;
        QList<Id> ids;
        for (const MenuBarMenu::Item &item : menu.items()) {
            texts << item.text;
            ids << item.id;
        }
        QCOMPARE(ids, (QList<Id>{Id::status, Id::open, Id::cleanup, Id::pause, Id::settings, Id::updates,
                                 Id::separator, Id::quit}));
        QCOMPARE(texts, (QStringList{QStringLiteral("Ready · hold left Alt"), QStringLiteral("Open Murvane"),
                                     QStringLiteral("Clean up what I say"), QStringLiteral("Pause"),
                                     QStringLiteral("Settings…"), QStringLiteral("Check for Updates…"), QString(),
                                     QStringLiteral("Quit")}));
        QVERIFY(!f.item(menu, Id::status).enabled);
        QCOMPARE(f.item(menu, Id::settings).shortcut, QKeySequence(QStringLiteral("Ctrl+,")));
        QVERIFY(f.item(menu, Id::updates).enabled);
    }

    void statusLineFollowsTheTake()
    {
        MenuFixture f;
        MenuBarMenu menu(f.app, f.updates);
        QSignalSpy changed(&menu, &MenuBarMenu::changed);
        f.app.setState(DictationState::recording());
        QCOMPARE(f.item(menu, Id::status).text, QStringLiteral("Listening…"));
        f.app.setState(DictationState::processing());
        QCOMPARE(f.item(menu, Id::status).text, QStringLiteral("Transcribing…"));
        f.app.setState(DictationState::error(QStringLiteral("No internet connection.")));
        QCOMPARE(f.item(menu, Id::status).text, QStringLiteral("Ready · hold left Alt"));
        QCOMPARE(changed.count(), 3);
    }

    void cleanupSwitchKnowsTwoLevels()
    {
        MenuFixture f;
        f.app.preferences().setCleanupLevel(CleanupLevel::high);
        MenuBarMenu menu(f.app, f.updates);
        QVERIFY(f.item(menu, Id::cleanup).checkable);
        QVERIFY(f.item(menu, Id::cleanup).checked);
        menu.trigger(Id::cleanup);
        QCOMPARE(f.app.preferences().cleanupLevel(), CleanupLevel::off);
        QCOMPARE(f.fixture.preferences.cleanupLevel(), CleanupLevel::off);
        QVERIFY(!f.item(menu, Id::cleanup).checked);
        menu.trigger(Id::cleanup);
        QCOMPARE(f.app.preferences().cleanupLevel(), CleanupLevel::light);
    }

    void pauseFlipsAndShowsInTheStatusLine()
    {
        MenuFixture f;
        MenuBarMenu menu(f.app, f.updates);
        f.app.setState(DictationState::recording());
        menu.trigger(Id::pause);
        QVERIFY(f.app.isPaused());
        QCOMPARE(f.item(menu, Id::pause).text, QStringLiteral("Resume"));
        QCOMPARE(f.item(menu, Id::status).text, QStringLiteral("Paused"));
        menu.trigger(Id::pause);
        QVERIFY(!f.app.isPaused());
        QCOMPARE(f.item(menu, Id::pause).text, QStringLiteral("Pause"));
    }

    void openSettingsAndQuitAskTheirOwners()
    {
        MenuFixture f;
        MenuBarMenu menu(f.app, f.updates);
        QSignalSpy open(&menu, &MenuBarMenu::openMainRequested);
        QSignalSpy quit(&menu, &MenuBarMenu::quitRequested);
        menu.trigger(Id::open);
        menu.trigger(Id::settings);
        menu.trigger(Id::status);
        menu.trigger(Id::separator);
        QCOMPARE(open.count(), 2);
        QCOMPARE(open.at(0).at(0).value<std::optional<SidebarSection>>(), std::nullopt);
        QCOMPARE(open.at(1).at(0).value<std::optional<SidebarSection>>(), SidebarSection::settings);
        QCOMPARE(quit.count(), 0);
        menu.trigger(Id::quit);
        QCOMPARE(quit.count(), 1);
    }

    void updatesDisabledWhileTheUpdaterCannotCheck()
    {
        MenuFixture f(false);
        MenuBarMenu menu(f.app, f.updates);
        QVERIFY(!f.item(menu, Id::updates).enabled);
        menu.trigger(Id::updates); // does nothing, and says nothing
    }

    void trayIconFollowsStateAndPause_data()
    {
        QTest::addColumn<DictationState>("state");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("icon");
        QTest::newRow("idle") << DictationState::idle() << false << QStringLiteral("mic");
        QTest::newRow("recording") << DictationState::recording() << false << QStringLiteral("mic.fill");
        QTest::newRow("processing") << DictationState::processing() << false << QStringLiteral("waveform");
        QTest::newRow("error") << DictationState::error(QStringLiteral("x")) << false << QStringLiteral("mic");
        QTest::newRow("paused while recording") << DictationState::recording() << true << QStringLiteral("mic.slash");
    }

    void trayIconFollowsStateAndPause()
    {
        QFETCH(DictationState, state);
        QFETCH(bool, paused);
        QFETCH(QString, icon);
        MenuFixture f;
        MenuBarMenu menu(f.app, f.updates);
        f.app.setState(state);
        f.app.setIsPaused(paused);
        QCOMPARE(menu.iconName(), icon);
    }

    // The tray draws the model: built and checked without being shown.
    void trayMenuDrawsTheModel()
    {
        MenuFixture f;
        TrayShell tray(f.app, f.updater, f.updates);
        QSignalSpy open(&tray, &TrayShell::openMainRequested);
        const QList<QAction *> actions = tray.menu().actions();
        QCOMPARE(actions.size(), 8);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Ready · hold left Alt"));
        QVERIFY(!actions.at(0)->isEnabled());
        QVERIFY(actions.at(2)->isCheckable());
        QVERIFY(actions.at(2)->isChecked());
        QVERIFY(actions.at(6)->isSeparator());
        QCOMPARE(actions.at(4)->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QVERIFY(!tray.icon().isNull());

        actions.at(3)->trigger();
        QCOMPARE(actions.at(3)->text(), QStringLiteral("Resume"));
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Paused"));
        actions.at(2)->trigger();
        QVERIFY(!actions.at(2)->isChecked());
        QCOMPARE(f.app.preferences().cleanupLevel(), CleanupLevel::off);
        actions.at(4)->trigger();
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.at(0).at(0).value<std::optional<SidebarSection>>(), SidebarSection::settings);
    }
};

QTEST_MAIN(MenuBarMenuTest)
#include "MenuBarMenuTest.moc"
