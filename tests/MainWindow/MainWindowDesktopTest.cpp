// The sidebar as a screen reader sees it: the main window on the test session's display, read over
// AT-SPI through Qt's own accessibility bridge, from a thread of the test's own while the window's
// thread answers.

#include "App/Lists/UserLists.h"
#include "App/Lists/HistoryModel.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Views/LinkedModules.h"
#include "testlib/AccessibilityBusSession.h"

#include <atspi/atspi-constants.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFuture>
#include <QQuickWindow>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

using namespace murvane;
using namespace murvane::test;

namespace {

const QString appName = QStringLiteral("MurvaneSidebarCheck");

struct Node {
    QString name;
    uint role = 0;
    bool selected = false;
    QString service;
    QString path;
};

struct Reference {
    QString service;
    QString path;
};

// One reader per thread: its own connections, under names of its own.
class AtSpiReader {
public:
    AtSpiReader()
    {
        static std::atomic<int> serial{0};
        const QString suffix = QString::number(++serial);
        QDBusConnection session =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("check-session-") + suffix);
        const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        QDBusConnection::disconnectFromBus(QStringLiteral("check-session-") + suffix);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        m_name = QStringLiteral("check-a11y-") + suffix;
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(reply.arguments().first().toString(), m_name));
    }

    ~AtSpiReader()
    {
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_name);
    }

    bool isConnected() const { return m_bus && m_bus->isConnected(); }

    QList<Reference> children(const Reference &node) const
    {
        QList<Reference> found;
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            found.append({service, path.path()});
        }
        list.endArray();
        return found;
    }

    Node describe(const Reference &node) const
    {
        Node described{{}, 0, false, node.service, node.path};
        const QDBusMessage name = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                       {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
            described.name = name.arguments().first().value<QDBusVariant>().variant().toString();
        const QDBusMessage role = call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        if (role.type() == QDBusMessage::ReplyMessage && !role.arguments().isEmpty())
            described.role = role.arguments().first().toUInt();
        const QDBusMessage state = call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (state.type() == QDBusMessage::ReplyMessage && !state.arguments().isEmpty()) {
            QList<uint> words;
            state.arguments().first().value<QDBusArgument>() >> words;
            const int bit = ATSPI_STATE_SELECTED;
            described.selected = words.size() > bit / 32 && (words.at(bit / 32) & (1u << (bit % 32)));
        }
        return described;
    }

    // Runs the node's action called "Press" (or "Toggle", which a checkable menu entry offers
    // instead); false when it has neither.
    bool press(const Reference &node) const
    {
        const QDBusMessage actions = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        if (actions.type() != QDBusMessage::ReplyMessage || actions.arguments().isEmpty())
            return false;
        const QDBusArgument list = actions.arguments().first().value<QDBusArgument>();
        int index = 0;
        int press = -1;
        list.beginArray();
        while (!list.atEnd()) {
            QString name;
            QString description;
            QString keys;
            list.beginStructure();
            list >> name >> description >> keys;
            list.endStructure();
            if (name.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0
                || (press < 0 && name.compare(QLatin1String("toggle"), Qt::CaseInsensitive) == 0))
                press = index;
            ++index;
        }
        list.endArray();
        if (press < 0)
            return false;
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                                        {press});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toBool();
    }

    // Every node of the application called `name`, breadth first; empty while it is not there.
    QList<Node> application(const QString &name) const
    {
        const Reference root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
        for (const Reference &app : children(root)) {
            if (describe(app).name != name)
                continue;
            QList<Node> nodes;
            QList<Reference> queue{app};
            while (!queue.isEmpty() && nodes.size() < 3000) {
                const Reference next = queue.takeFirst();
                nodes.append(describe(next));
                queue.append(children(next));
            }
            return nodes;
        }
        return {};
    }

private:
    QDBusMessage call(const Reference &node, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus->call(message, QDBus::Block, 5000);
    }

    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};

// Runs `work` on a thread of its own while this thread keeps answering the bridge's calls.
template <typename T, typename Work>
T offThread(Work work)
{
    QFuture<T> future = QtConcurrent::run(work);
    while (!future.isFinished())
        QTest::qWait(10);
    return future.result();
}

QList<Node> readSidebar()
{
    return offThread<QList<Node>>([] {
        AtSpiReader reader;
        return reader.isConnected() ? reader.application(appName) : QList<Node>();
    });
}

const Node *button(const QList<Node> &nodes, const QString &name)
{
    for (const Node &node : nodes)
        if (node.role == ATSPI_ROLE_PUSH_BUTTON && node.name == name)
            return &node;
    return nullptr;
}

// The first node called `name`, whatever its role.
std::optional<Node> named(const QList<Node> &nodes, const QString &name)
{
    for (const Node &node : nodes)
        if (node.name == name)
            return node;
    return std::nullopt;
}

// Presses the node called `name` once it is there; a node read while a menu was still opening may
// be gone by the time it is pressed, so it is looked up again until a press is taken.
bool pressNamed(const QString &name)
{
    return QTest::qWaitFor(
        [&] {
            const std::optional<Node> node = named(readSidebar(), name);
            if (!node)
                return false;
            const Node found = *node;
            return offThread<bool>([found] { return AtSpiReader().press({found.service, found.path}); });
        },
        20000);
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

        QList<Node> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), button(nodes, QStringLiteral("Settings")) != nullptr), 20000);
        for (const QString &name : {QStringLiteral("Home"), QStringLiteral("History"), QStringLiteral("Dictionary"),
                                    QStringLiteral("Settings"), QStringLiteral("Switch to dark mode"),
                                    QStringLiteral("ada.lovelace, Signed in. Opens Account")})
            QVERIFY2(button(nodes, name), qPrintable(name + QStringLiteral(" is not a button on the bus")));
        QVERIFY(button(nodes, QStringLiteral("Home"))->selected);
        QVERIFY(!button(nodes, QStringLiteral("History"))->selected);

        // A screen reader's press switches the section.
        const Node history = *button(nodes, QStringLiteral("History"));
        QVERIFY(offThread<bool>([history] { return AtSpiReader().press({history.service, history.path}); }));
        QTRY_COMPARE(fixture.router.selection(), SidebarSection::history);
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), button(nodes, QStringLiteral("History"))
                                                             && button(nodes, QStringLiteral("History"))->selected),
                                 10000);
        QVERIFY(!button(nodes, QStringLiteral("Home"))->selected);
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

        const auto rows = [](const QList<Node> &nodes) {
            QList<Node> found;
            for (const Node &node : nodes)
                if (node.role == ATSPI_ROLE_LIST_ITEM)
                    found.append(node);
            return found;
        };
        QList<Node> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), rows(nodes).size() == 2 && button(nodes, QStringLiteral("Clear all"))),
                                 20000);
        for (const Node &node : std::as_const(nodes)) {
            if (node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_LIST_ITEM || node.role == ATSPI_ROLE_ENTRY)
                QVERIFY2(!node.name.isEmpty(), qPrintable(QStringLiteral("a node of role %1 has no name").arg(node.role)));
        }
        QVERIFY(rows(nodes).first().name.endsWith(QStringLiteral("Newest note for the team")));
        for (const QString &name : {QStringLiteral("Copy"), QStringLiteral("Delete"), QStringLiteral("Heard")})
            QVERIFY2(button(nodes, name), qPrintable(name + QStringLiteral(" is not a button on the bus")));

        const Node remove = *button(nodes, QStringLiteral("Delete"));
        QVERIFY(offThread<bool>([remove] { return AtSpiReader().press({remove.service, remove.path}); }));
        QTRY_COMPARE(fixture.state->history().entries().size(), 1);
        QCOMPARE(fixture.state->history().entries().first().text, QStringLiteral("Older note about the budget"));
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readSidebar(), rows(nodes).size() == 1), 10000);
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
    MainWindowDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowDesktopTest.moc"
