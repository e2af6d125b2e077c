/*
 * Tests MenuBarMenu, the tray menu model, and TrayShell, which draws it; each is built over a
 * fresh AppState and an Updater wrapped in a CheckForUpdatesViewModel, all from MenuFixture. The
 * tests change state through AppState setters or MenuBarMenu::trigger. They read the result back
 * through items(), iconName() and iconColors(), or through the tray's QMenu actions, palette and
 * icon. FakeXEmbedTray stands in for the XEmbed tray presence, so the shell's wait for a late tray
 * is stepped by hand: the test flips present and emits changed().
 */
#include "Network/HttpClient.h"
#include "Platform/XEmbedTrayPresence.h"
#include "Tray/MenuBarMenu.h"
#include "Tray/TrayShell.h"
#include "Update/CheckForUpdatesViewModel.h"
#include "Update/Updater.h"
#include "testlib/AppStateFixture.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace murvane;
using namespace murvane::test;

using Id = MenuBarMenu::ItemId;
// These metatypes let QSignalSpy arguments be read back with
// value<std::optional<SidebarSection>>(), and let DictationState serve as a QTest data column.
Q_DECLARE_METATYPE(std::optional<murvane::SidebarSection>)
Q_DECLARE_METATYPE(murvane::DictationState)

namespace {

// The state, and an updater that can check (a loopback feed, never fetched here) or cannot (none).
struct MenuFixture {
    // With canCheck false the feed is an empty string, which the updater refuses at start(), so
    // the menu's updates item comes out disabled.
    explicit MenuFixture(bool canCheck = true)
        : updater(http, canCheck ? QStringLiteral("http://127.0.0.1:9/feed.json") : QString(), QStringLiteral("1.0"))
    {
        // The updater can check only after start(); without this call the updates item would be
        // disabled in every test, not only in the one that asks for it.
        updater.start();
    }

    // Re-reads items() on every call, so the result always reflects the latest state, and returns
    // the first item with a matching id. An absent id yields a separator whose text is "missing",
    // so a later text or flag comparison fails instead of reading past the list.
    MenuBarMenu::Item item(MenuBarMenu &menu, Id id)
    {
        for (const MenuBarMenu::Item &item : menu.items())
            if (item.id == id)
                return item;
        return {Id::separator, QStringLiteral("missing")};
    }

    // Members are built in declaration order, and that order is relied on: app comes from
    // fixture.make(), updater takes http by reference, and updates takes updater.
    AppStateFixture fixture;
    AppState &app = fixture.make();
    HttpClient http;
    Updater updater;
    CheckForUpdatesViewModel updates{updater};
};

// An XEmbed tray the test starts by hand; it counts the questions asked of it.
class FakeXEmbedTray final : public XEmbedTrayPresence {
public:
    // Every query is counted, so a test can show that the shell asked nothing while it waited for
    // the look-out's notice.
    bool isPresent() override
    {
        ++asked;
        return present;
    }
    // Reports success by returning the flag it has just set, so a watch always starts.
    bool watch() override { return watching = true; }
    void stopWatching() override { watching = false; }

    bool present = false;
    bool watching = false;
    int asked = 0;
};

} // namespace

class MenuBarMenuTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh state reads as ready. The status row is informational and disabled. The separator's
    // text is an empty QString, and Settings carries no shortcut.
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
        QVERIFY(f.item(menu, Id::settings).shortcut.isEmpty());
        QVERIFY(f.item(menu, Id::updates).enabled);
    }

    // An error state shows the ready line, not the error message. Each of the three setState calls
    // emits changed once, so the count is 3.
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

    // The switch knows two levels: from high a trigger turns cleanup off, and from off it goes to
    // light, not back to high. The change also reaches the fixture's stored preferences.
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

    // While paused, the status line reads "Paused" even though the take is still recording, and
    // the pause item's text turns to "Resume".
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

    // Open and Settings both emit openMainRequested: with no section, then with the settings
    // section. Triggering status or the separator emits nothing, so the count stays at 2 and quit
    // stays at 0 until Quit is triggered.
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

    // This runs the item without the updater being able to check; the test passes as long as
    // nothing throws or crashes.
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

    // The state is set before pause, so the paused row proves that pause outranks recording in the
    // icon choice.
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

    // Whatever the panel behind it, the icon has a colour (glyph or halo) that stands out at
    // least 3:1; recording is a colour of its own.
    void trayIconReadsOnLightAndDarkPanels_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("darkDesktop");
        for (const char *icon : {"mic", "mic.fill", "waveform", "mic.slash"}) {
            QTest::addRow("%s, light desktop", icon) << QString::fromLatin1(icon) << false;
            QTest::addRow("%s, dark desktop", icon) << QString::fromLatin1(icon) << true;
        }
    }
    void trayIconReadsOnLightAndDarkPanels()
    {
        QFETCH(QString, icon);
        QFETCH(bool, darkDesktop);
        // This is the relative-luminance and contrast-ratio formula of WCAG. Pure white has
        // luminance 1 and black has 0, so white on black gives (1 + 0.05) / (0 + 0.05) = 21.
        const auto luminance = [](const QColor &color) {
            const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
        };
        const auto contrast = [&](const QColor &a, const QColor &b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        const MenuBarMenu::IconColors colors = MenuBarMenu::iconColors(icon, darkDesktop);
        // The three panels are white, a dark grey and black. Only the better of glyph or halo must
        // reach 3:1, so a dark glyph with a light halo passes on every panel.
        for (const QColor &panel : {QColor(Qt::white), QColor(0x30, 0x30, 0x30), QColor(Qt::black)}) {
            const double best = std::max(contrast(colors.glyph, panel), contrast(colors.halo, panel));
            QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1 on %2").arg(best).arg(panel.name())));
        }
        // Recording must differ in glyph colour from the idle mic on the same desktop.
        if (icon == QLatin1String("mic.fill"))
            QVERIFY(colors.glyph != MenuBarMenu::iconColors(QStringLiteral("mic"), darkDesktop).glyph);
    }

    // The stored appearance reaches the tray's menu; "system" leaves it the desktop's.
    void trayMenuFollowsTheStoredAppearance()
    {
        // Dark appearance must give a dark window and a disabled text colour distinct from active
        // text, so the disabled status row stays distinguishable. Light gives a light window.
        // System falls back to the application palette.
        MenuFixture f;
        TrayShell tray(f.app, f.updater, f.updates);
        f.app.preferences().setAppearance(AppAppearance::dark);
        QVERIFY(tray.menu().palette().color(QPalette::Window).lightness() < 128);
        QVERIFY(tray.menu().palette().color(QPalette::Disabled, QPalette::Text)
                != tray.menu().palette().color(QPalette::Active, QPalette::Text));
        f.app.preferences().setAppearance(AppAppearance::light);
        QVERIFY(tray.menu().palette().color(QPalette::Window).lightness() > 128);
        f.app.preferences().setAppearance(AppAppearance::system);
        QCOMPARE(tray.menu().palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    }

    // A tray that comes after the app: the shell waits for the look-out's notice and asks nothing
    // meanwhile (it once asked X every two seconds for the life of the process); at the notice the
    // icon shows and the watch ends. A notice while no tray is there shows nothing.
    void aLaterTrayIsAwaitedWithoutPolling()
    {
        // No tray is present at first, so show() only starts the watch. The qWait of 2.5 seconds
        // gives any timer-driven query time to show up in the asked count.
        MenuFixture f;
        auto xembed = std::make_shared<FakeXEmbedTray>();
        TrayShell tray(f.app, f.updater, f.updates, xembed);
        QSignalSpy appeared(&tray, &TrayShell::trayAppeared);
        tray.show();
        QVERIFY(!tray.isShown());
        QVERIFY(xembed->watching);
        const int asked = xembed->asked;
        QTest::qWait(2500);
        QCOMPARE(xembed->asked, asked);

        // A notice while no tray is present shows nothing and keeps the watch running.
        emit xembed->changed();
        QVERIFY(!tray.isShown());
        QVERIFY(xembed->watching);

        xembed->present = true;
        emit xembed->changed();
        QVERIFY(tray.isShown());
        QCOMPARE(appeared.count(), 1);
        QVERIFY(!xembed->watching);
    }

    // The tray draws the model: built and checked without being shown.
    void trayMenuDrawsTheModel()
    {
        // Action indexes follow the model order: 0 status, 2 cleanup, 3 pause, 4 settings, 6
        // separator. The icon's cacheKey tells a reused pixmap from a newly drawn one.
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
        QVERIFY(actions.at(4)->shortcut().isEmpty());
        QVERIFY(!tray.icon().isNull());
        const qint64 readyIcon = tray.icon().cacheKey();

        actions.at(3)->trigger();
        QCOMPARE(actions.at(3)->text(), QStringLiteral("Resume"));
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Paused"));
        QVERIFY(tray.icon().cacheKey() != readyIcon);
        // A state seen before shows the icon drawn then: drawing anew left pixmaps behind each time.
        actions.at(3)->trigger();
        QCOMPARE(tray.icon().cacheKey(), readyIcon);
        // Pausing again before toggling cleanup checks that the cleanup action still works while
        // paused. The default level starts checked, so one trigger turns it off.
        actions.at(3)->trigger();
        actions.at(2)->trigger();
        QVERIFY(!actions.at(2)->isChecked());
        QCOMPARE(f.app.preferences().cleanupLevel(), CleanupLevel::off);
        actions.at(4)->trigger();
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.at(0).at(0).value<std::optional<SidebarSection>>(), SidebarSection::settings);
    }
};

// QTEST_MAIN creates a QApplication, which the QMenu and QAction objects of TrayShell need; the
// other tests run without a GUI.
QTEST_MAIN(MenuBarMenuTest)
#include "MenuBarMenuTest.moc"
