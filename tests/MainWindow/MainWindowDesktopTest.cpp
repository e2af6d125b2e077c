// The sidebar as a screen reader sees it: the main window on the test session's display, read over
// AT-SPI through Qt's own accessibility bridge, from a thread of the test's own while the window's
// thread answers.

#include "App/Lists/UserLists.h"
#include "App/Lists/HistoryModel.h"
#include "MainWindow/AccountController.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Theme/ControlAccessibility.h"
#include "Views/LinkedModules.h"
#include "testlib/AccessibilityBusSession.h"
#include "testlib/AtSpiTree.h"
#include "testlib/DesktopCommands.h"

#include <QAccessible>
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;
using namespace Qt::StringLiterals;

namespace {

const QString appName = QStringLiteral("MurvaneSidebarCheck");

QList<AtSpiNode> readSidebar()
{
    return readApplication(appName);
}

const AtSpiNode *button(const QList<AtSpiNode> &nodes, const QString &name)
{
    for (const AtSpiNode &node : nodes)
        if (node.role == ATSPI_ROLE_PUSH_BUTTON && node.name == name)
            return &node;
    return nullptr;
}

// The controls Tab stops at under `item`, shown and usable.
void collectTabStops(QQuickItem *item, QList<QQuickItem *> &into)
{
    if (!item->isVisible())
        return;
    if (item->activeFocusOnTab() && item->isEnabled())
        into.append(item);
    for (QQuickItem *child : item->childItems())
        collectTabStops(child, into);
}

// Presses the node called `name` once it is there; a node read while a menu was still opening may
// be gone by the time it is pressed, so it is looked up again until a press is taken.
bool pressNamed(const QString &name)
{
    return QTest::qWaitFor(
        [&] {
            const std::optional<AtSpiNode> node = findNode(readSidebar(), name);
            return node && pressNode(*node);
        },
        20000);
}

// The object called `name` under `item`: an item, or an object an item holds (a list model).
QObject *named(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QObject *child : item->children()) {
        if (child->objectName() == name)
            return child;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QObject *found = named(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class MainWindowDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
    }

    void sidebarReadsAsButtons()
    {
        MainWindowFixture fixture;
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
        controller.openMainWindow();
        QVERIFY2(controller.loadError().isEmpty(), qPrintable(controller.loadError()));
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        QTRY_COMPARE(controller.shell()->screen(), MainWindowShell::Screen::sidebar);

        QList<AtSpiNode> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), button(nodes, QStringLiteral("Settings")) != nullptr), 20000);
        for (const QString &name : {QStringLiteral("Home"), QStringLiteral("History"), QStringLiteral("Dictionary"),
                                    QStringLiteral("Settings"), QStringLiteral("Switch to dark mode"),
                                    QStringLiteral("ada.lovelace, Signed in. Opens Account")})
            QVERIFY2(button(nodes, name), qPrintable(name + QStringLiteral(" is not a button on the bus")));
        QVERIFY(button(nodes, QStringLiteral("Home"))->has(ATSPI_STATE_SELECTED));
        QVERIFY(!button(nodes, QStringLiteral("History"))->has(ATSPI_STATE_SELECTED));

        // A screen reader's press switches the section.
        const AtSpiNode history = *button(nodes, QStringLiteral("History"));
        QVERIFY(pressNode(history));
        QTRY_COMPARE(fixture.router.selection(), SidebarSection::history);
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), button(nodes, QStringLiteral("History"))
                                                             && button(nodes, QStringLiteral("History"))->has(ATSPI_STATE_SELECTED)),
                                 10000);
        QVERIFY(!button(nodes, QStringLiteral("Home"))->has(ATSPI_STATE_SELECTED));
    }

    // The settings page driven as a screen reader would: the dictation key and the clean-up level
    // chosen over the bus end up in settings.json.
    void settingsChangeOverTheBusReachTheFile()
    {
        MainWindowFixture fixture;
        const QString folder = fixture.app.home.configHome() + QStringLiteral("/Murvane");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/settings.json");
        JsonSettingsStore store(file);
        Preferences preferences(store);
        UserLists lists(DataFiles::in(fixture.app.folder()));
        AppState state(preferences, fixture.app.launchToggle, fixture.app.auth, lists);
        fixture.router.setSelection(SidebarSection::settings);
        MainWindowController controller(fixture.engineSource, state, *fixture.permissions, fixture.router,
                                        &fixture.desktop);
        controller.openMainWindow();
        QVERIFY2(controller.loadError().isEmpty(), qPrintable(controller.loadError()));
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        QTRY_COMPARE(controller.shell()->screen(), MainWindowShell::Screen::sidebar);

        QVERIFY(pressNamed(QStringLiteral("Change dictation key")));
        QVERIFY(pressNamed(QStringLiteral("Right Alt")));
        QTRY_COMPARE(state.triggerKeyOption(), TriggerKeyOption::rightOption);
        QVERIFY(pressNamed(QStringLiteral("High")));
        QTRY_COMPARE(preferences.cleanupLevel(), CleanupLevel::high);

        // Read back from the file, as the next launch would.
        QVERIFY(store.flush());
        JsonSettingsStore reread(file);
        Preferences stored(reread);
        QCOMPARE(stored.triggerKey(), TriggerKey::rightOption());
        QCOMPARE(stored.cleanupLevel(), CleanupLevel::high);
        controller.closeMainWindow();
        QTest::qWait(50);
    }

    // The history page as a screen reader meets it: every row and button named, and one entry
    // deleted through its Delete button.
    void historyPageDeletesAnEntry()
    {
        MainWindowFixture fixture;
        fixture.app.now = QDateTime::currentDateTime();
        fixture.state->history().appendHistory(QStringLiteral("Older note about the budget"), 2.0, std::nullopt);
        fixture.state->history().appendHistory(QStringLiteral("Newest note for the team"), 2.0, QStringLiteral("newest note"));
        fixture.router.setSelection(SidebarSection::history);
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
        controller.openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        QTRY_COMPARE(controller.shell()->screen(), MainWindowShell::Screen::sidebar);

        const auto rows = [](const QList<AtSpiNode> &nodes) {
            QList<AtSpiNode> found;
            for (const AtSpiNode &node : nodes)
                if (node.role == ATSPI_ROLE_LIST_ITEM)
                    found.append(node);
            return found;
        };
        QList<AtSpiNode> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), rows(nodes).size() == 2 && button(nodes, QStringLiteral("Clear all"))),
                                 20000);
        for (const AtSpiNode &node : std::as_const(nodes)) {
            if (node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_LIST_ITEM || node.role == ATSPI_ROLE_ENTRY)
                QVERIFY2(!node.name.isEmpty(), qPrintable(QStringLiteral("a node of role %1 has no name").arg(node.role)));
        }
        QVERIFY(rows(nodes).first().name.endsWith(QStringLiteral("Newest note for the team")));
        for (const QString &name : {QStringLiteral("Copy"), QStringLiteral("Delete"), QStringLiteral("Heard")})
            QVERIFY2(button(nodes, name), qPrintable(name + QStringLiteral(" is not a button on the bus")));

        const AtSpiNode remove = *button(nodes, QStringLiteral("Delete"));
        QVERIFY(pressNode(remove));
        QTRY_COMPARE(fixture.state->history().entries().size(), 1);
        QCOMPARE(fixture.state->history().entries().first().text, QStringLiteral("Older note about the budget"));
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), rows(nodes).size() == 1), 10000);
    }

    // Typed into History's search key by key, on the real display: a query that leaves only last
    // week's entries (the newest day's heading and rows all filtered out) keeps every letter in
    // the field, and the field keeps the focus, as a screen reader reads it afterwards.
    void historySearchKeepsEveryKey()
    {
        const QString problem = desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        MainWindowFixture fixture;
        const QDateTime today = QDateTime::currentDateTime();
        fixture.app.now = today.addDays(-7);
        fixture.state->history().appendHistory(u"The zebra report goes out on Friday"_s, 2.0, std::nullopt);
        fixture.state->history().appendHistory(u"Zebra stripes for the poster"_s, 2.0, std::nullopt);
        fixture.app.now = today;
        fixture.state->history().appendHistory(u"Lunch with the team at noon"_s, 2.0, std::nullopt);
        fixture.state->history().appendHistory(u"Call the bank about the card"_s, 2.0, std::nullopt);
        fixture.router.setSelection(SidebarSection::history);
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router,
                                        &fixture.desktop);
        controller.openMainWindow();
        QQuickWindow *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(controller.shell()->screen(), MainWindowShell::Screen::sidebar);
        QVERIFY(activateWindow(QString::number(window->winId())));

        const QString prompt = u"Search what you said"_s;
        std::optional<AtSpiNode> search;
        QTRY_VERIFY_WITH_TIMEOUT((search = findNode(readSidebar(), prompt)).has_value(), 20000);
        QVERIFY2(search->role == ATSPI_ROLE_ENTRY || search->role == ATSPI_ROLE_TEXT, qPrintable(describeForFailure(*search)));
        auto *field = qobject_cast<QQuickItem *>(named(window->contentItem(), u"searchText"_s));
        QVERIFY(field);
        // Clicked as the user does.
        const QPoint centre = field->mapToGlobal(QPointF(field->width() / 2, field->height() / 2)).toPoint();
        QVERIFY(runCommand(u"xdotool"_s, {u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()),
                                         u"click"_s, u"1"_s}));
        QTRY_VERIFY(field->hasActiveFocus());

        // One key at a time, each given the frames in which the list applies the filter.
        QSignalSpy frames(window, &QQuickWindow::afterAnimating);
        const QString query = u"zebra"_s;
        const auto focusKept = [&](qsizetype typed) {
            QQuickItem *focused = window->activeFocusItem();
            return QStringLiteral("the focus left the search field after \"%1\" for %2")
                .arg(query.left(typed), focused ? QString::fromUtf8(focused->metaObject()->className()) : u"nothing"_s);
        };
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            QVERIFY(typeText(query.mid(typed - 1, 1)));
            QVERIFY2(QTest::qWaitFor([&] { return field->property("text").toString().size() == typed || !field->hasActiveFocus(); },
                                     5000),
                     "the key never arrived");
            QVERIFY2(field->hasActiveFocus(), qPrintable(focusKept(typed - 1)));
            frames.clear();
            QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2, 5000);
            QVERIFY2(field->hasActiveFocus(), qPrintable(focusKept(typed)));
        }

        const QObject *rows = named(window->contentItem(), u"historyRows"_s);
        QVERIFY(rows);
        QCOMPARE(rows->property("query").toString(), query);
        QList<AtSpiNode> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), search = findNode(nodes, prompt), search && search->has(ATSPI_STATE_FOCUSED)),
                                 10000);
        QCOMPARE(readText(*search), query);
    }

    // Every page as a screen reader reads it: each control it can reach has a role and a name, a
    // segment or tab says which one is chosen, a control that cannot be used says so, the page's
    // plain texts are there to read, and a dictation's name stays short.
    void everyPageReadsWhole_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<int>("choiceGroups"); // segmented controls and tab bars, each with one chosen
        const int home = int(SidebarSection::home);
        QTest::newRow("home") << home << false << true << true << u"Recent"_s << QStringList{u"Recent dictations"_s}
                              << QStringList{} << 0;
        QTest::newRow("history") << int(SidebarSection::history) << false << true << true << u"History"_s
                                 << QStringList{u"Everything you've said, as it was heard."_s} << QStringList{} << 0;
        QTest::newRow("dictionary") << int(SidebarSection::dictionary) << false << true << true << u"Dictionary"_s
                                    << QStringList{u"Words and phrases Murvane should get right for you."_s}
                                    << QStringList{u"Add"_s} << 1;
        QTest::newRow("settings") << int(SidebarSection::settings) << false << true << true << u"Settings"_s
                                  << QStringList{u"How Murvane listens, cleans up and types for you."_s,
                                                 u"Hold to talk, let go to stop. Escape cancels."_s,
                                                 u"Hold to talk keeps your hand on the key. Tap to toggle frees it."_s}
                                  << QStringList{} << 3;
        QTest::newRow("account") << home << true << true << true << u"Account"_s
                                 << QStringList{u"ada.lovelace@example.com"_s, u"Signed in"_s,
                                                AccountController::pageDescription()}
                                 << QStringList{} << 0;
        QTest::newRow("permissions") << home << false << true << false << u"Three quick permissions"_s
                                     << QStringList{} << QStringList{} << 0;
        // Nothing typed yet: the buttons that need an address and a password are disabled.
        QTest::newRow("welcome") << home << false << false << true << u"Murvane"_s
                                 << QStringList{u"Speak. It types."_s}
                                 << QStringList{u"Sign in"_s, u"Create account"_s, u"Forgot password"_s} << 0;
    }
    void everyPageReadsWhole()
    {
        QFETCH(int, section);
        QFETCH(bool, account);
        QFETCH(bool, signedIn);
        QFETCH(bool, granted);
        QFETCH(QString, heading);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, disabled);
        QFETCH(int, choiceGroups);
        MainWindowFixture::Options options;
        options.signedIn = signedIn;
        options.allGranted = granted;
        MainWindowFixture fixture(options);
        fixture.app.now = QDateTime::currentDateTime();
        fixture.state->history().appendHistory(u"Send Alex the slides before lunch. "_s.repeated(60), 2.0, std::nullopt);
        fixture.router.setSelection(SidebarSection(section));
        MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router,
                                        &fixture.desktop);
        controller.openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        if (account)
            controller.shell()->showAccount();

        QList<AtSpiNode> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), findNode(nodes, heading, ATSPI_ROLE_HEADING)), 20000);
        QStringList faults;
        QHash<int, QList<AtSpiNode>> choices; // by parent: the segments or tabs of one control
        for (const AtSpiNode &node : std::as_const(nodes)) {
            // Scrolled out of view or not, a segment is in the tree with its state.
            if (node.role == ATSPI_ROLE_RADIO_BUTTON || node.role == ATSPI_ROLE_PAGE_TAB)
                choices[node.parent].append(node);
            if (!isControl(node))
                continue;
            if (node.name.trimmed().isEmpty())
                faults << u"no name: "_s + describeForFailure(node);
            if (node.name.size() > 160)
                faults << u"name too long to hear: "_s + describeForFailure(node);
        }
        if (choices.size() != choiceGroups)
            faults << u"%1 groups of choices, expected %2"_s.arg(choices.size()).arg(choiceGroups);
        for (const QList<AtSpiNode> &group : std::as_const(choices)) {
            const auto chosen = std::count_if(group.begin(), group.end(), [](const AtSpiNode &node) {
                return node.has(node.role == ATSPI_ROLE_PAGE_TAB ? ATSPI_STATE_SELECTED : ATSPI_STATE_CHECKED);
            });
            if (chosen != 1)
                faults << u"%1 chosen among %2, first %3"_s.arg(chosen).arg(group.size()).arg(group.first().name);
        }
        for (const QString &name : std::as_const(disabled)) {
            const std::optional<AtSpiNode> node = findNode(nodes, name);
            if (!node || node->has(ATSPI_STATE_ENABLED) || node->has(ATSPI_STATE_SENSITIVE))
                faults << u"not reported disabled: "_s + (node ? describeForFailure(*node) : name);
        }
        for (const QString &text : std::as_const(texts)) {
            const std::optional<AtSpiNode> node = findNode(nodes, text);
            if (!node || !node->has(ATSPI_STATE_VISIBLE))
                faults << u"text not in the tree: "_s + text;
        }
        // A control Tab reaches is one the bridge serves: a control's role and a name (an item
        // without them is left out of the tree, so the reader's focus would land on nothing).
        QList<QQuickItem *> stops;
        collectTabStops(controller.window()->contentItem(), stops);
        for (QQuickItem *stop : std::as_const(stops)) {
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(stop);
            const QString what = QString::fromUtf8(stop->metaObject()->className()) + u" "_s + stop->objectName();
            if (!control || control->role() == QAccessible::NoRole || control->role() == QAccessible::Client)
                faults << u"Tab reaches a control with no role: "_s + what;
            else if (control->text(QAccessible::Name).trimmed().isEmpty())
                faults << u"Tab reaches a control with no name: "_s + what;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

private:
    AccessibilityBusSession m_bus;
};

int main(int argc, char *argv[])
{
    // Qt's bridge joins the accessibility bus whatever the desktop's switch says.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(appName);
    ControlAccessibility::install(); // as the app does before its first view
    MainWindowDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowDesktopTest.moc"
