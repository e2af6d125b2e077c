/*
 * Reads an application's accessibility tree over the AT-SPI bus with blocking D-Bus calls. Each
 * AtSpiReader asks org.a11y.Bus on the session bus for the accessibility bus address and opens a
 * named connection of its own to it. children and describe walk the tree from the registry root,
 * while press and text call Action and Text on one node. The free functions build a fresh reader
 * inside offThread so the calling thread keeps handling events, and the remaining helpers search
 * and describe the flat, breadth-first node list.
 */
#include "testlib/AtSpiTree.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>

namespace murvane::test {

namespace {

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString action = QStringLiteral("org.a11y.atspi.Action");

// An error reply, or one with no arguments, counts as unanswered, so callers never index an empty
// argument list.
bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

QString stringProperty(const QDBusMessage &reply)
{
    // Properties.Get wraps the value in a variant, which is unwrapped here; no answer gives an
    // empty string.
    return answered(reply) ? reply.arguments().first().value<QDBusVariant>().variant().toString() : QString();
}

} // namespace

AtSpiReader::AtSpiReader()
{
    // One reader per thread: its own connections, under names of its own.
    static std::atomic<int> serial{0};
    // The counter is atomic because readers are built on worker threads; e.g. the third reader
    // uses atspi-tree-session-3 and atspi-tree-a11y-3, so concurrent readers never share a
    // connection name.
    const QString suffix = QString::number(++serial);
    const QString sessionName = QStringLiteral("atspi-tree-session-") + suffix;
    QDBusConnection session = QDBusConnection::connectToBus(QDBusConnection::SessionBus, sessionName);
    const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    // The session connection serves only to fetch the address and is closed at once.
    QDBusConnection::disconnectFromBus(sessionName);
    if (!answered(reply))
        return;
    m_name = QStringLiteral("atspi-tree-a11y-") + suffix;
    m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(reply.arguments().first().toString(), m_name));
}

AtSpiReader::~AtSpiReader()
{
    // Only a reader that got an address opened the named connection.
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_name);
}

bool AtSpiReader::isConnected() const
{
    return m_bus && m_bus->isConnected();
}

QList<AtSpiReference> AtSpiReader::children(const AtSpiReference &node) const
{
    QList<AtSpiReference> found;
    const QDBusMessage reply = call(node, accessible, QStringLiteral("GetChildren"));
    if (!answered(reply))
        return found;
    // GetChildren answers with an array of (service, object path) structures, read pair by pair.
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

AtSpiNode AtSpiReader::describe(const AtSpiReference &node) const
{
    AtSpiNode described;
    described.reference = node;
    described.name = stringProperty(call(node, properties, QStringLiteral("Get"), {accessible, QStringLiteral("Name")}));
    described.description
        = stringProperty(call(node, properties, QStringLiteral("Get"), {accessible, QStringLiteral("Description")}));
    const QDBusMessage role = call(node, accessible, QStringLiteral("GetRole"));
    if (answered(role))
        described.role = role.arguments().first().toUInt();
    const QDBusMessage state = call(node, accessible, QStringLiteral("GetState"));
    if (answered(state)) {
        QList<uint> words;
        state.arguments().first().value<QDBusArgument>() >> words;
        // GetState gives 32-bit words; the first two become the low and high halves of states,
        // e.g. words {0x4, 0x1} give 0x100000004, so has() can test bits up to 63.
        for (qsizetype i = 0; i < words.size() && i < 2; ++i)
            described.states |= std::uint64_t(words.at(i)) << (32 * i);
    }
    return described;
}

QList<AtSpiNode> AtSpiReader::application(const QString &name) const
{
    // The registry root has one child per application; the first whose Name matches is expanded.
    const AtSpiReference root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const AtSpiReference &app : children(root)) {
        AtSpiNode top = describe(app);
        if (top.name != name)
            continue;
        QList<AtSpiNode> nodes{top};
        // Breadth first: the list grows while it is walked, and next is each child's parent index.
        // No new node is expanded once 4000 are collected, but all children of the node being
        // expanded are still appended, so the list can exceed 4000.
        for (qsizetype next = 0; next < nodes.size() && nodes.size() < 4000; ++next) {
            const QList<AtSpiReference> below = children(nodes.at(next).reference);
            for (const AtSpiReference &child : below) {
                AtSpiNode node = describe(child);
                node.depth = nodes.at(next).depth + 1;
                node.parent = int(next);
                nodes.append(node);
            }
        }
        return nodes;
    }
    return {};
}

bool AtSpiReader::press(const AtSpiReference &node) const
{
    const QDBusMessage actions = call(node, action, QStringLiteral("GetActions"));
    if (!answered(actions))
        return false;
    const QDBusArgument list = actions.arguments().first().value<QDBusArgument>();
    int index = 0;
    int press = -1;
    list.beginArray();
    while (!list.atEnd()) {
        QString actionName;
        QString description;
        QString keys;
        list.beginStructure();
        list >> actionName >> description >> keys;
        list.endStructure();
        // "press" always wins, even after "toggle"; "toggle" is taken only while no press has been
        // seen, e.g. {toggle, press} picks index 1 and {toggle} picks 0.
        if (actionName.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0
            || (press < 0 && actionName.compare(QLatin1String("toggle"), Qt::CaseInsensitive) == 0))
            press = index;
        ++index;
    }
    list.endArray();
    if (press < 0)
        return false;
    // DoAction takes the action's index and replies whether it ran.
    const QDBusMessage reply = call(node, action, QStringLiteral("DoAction"), {press});
    return answered(reply) && reply.arguments().first().toBool();
}

QString AtSpiReader::text(const AtSpiReference &node) const
{
    // Offsets 0 and -1 ask for the text from its start to its end.
    const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return answered(reply) ? reply.arguments().first().toString() : QString();
}

QDBusMessage AtSpiReader::call(const AtSpiReference &node, const QString &interface, const QString &method,
                               const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    // Each call blocks for at most 5 s.
    return m_bus->call(message, QDBus::Block, 5000);
}

QList<AtSpiNode> readApplication(const QString &name)
{
    // The reader is built inside the worker, so its connections are opened and closed on that
    // thread.
    return offThread([name] {
        AtSpiReader reader;
        return reader.isConnected() ? reader.application(name) : QList<AtSpiNode>();
    });
}

bool pressNode(const AtSpiNode &node)
{
    // The reference is copied out so the worker does not refer to the caller's node.
    const AtSpiReference reference = node.reference;
    return offThread([reference] { return AtSpiReader().press(reference); });
}

QString readText(const AtSpiNode &node)
{
    const AtSpiReference reference = node.reference;
    return offThread([reference] { return AtSpiReader().text(reference); });
}

std::optional<AtSpiNode> findNode(const QList<AtSpiNode> &nodes, const QString &name, uint role)
{
    // Role 0 matches any role; in a breadth-first list the first match is also the shallowest.
    for (const AtSpiNode &node : nodes)
        if (node.name == name && (role == 0 || node.role == role))
            return node;
    return std::nullopt;
}

bool isBelow(const QList<AtSpiNode> &nodes, const AtSpiNode &node, const AtSpiNode &ancestor)
{
    // Climbs parent indices up to the application (-1), comparing by service and path, so only
    // ancestors are checked and never the node itself.
    for (int at = node.parent; at >= 0; at = nodes.at(at).parent)
        if (nodes.at(at).reference.path == ancestor.reference.path
            && nodes.at(at).reference.service == ancestor.reference.service)
            return true;
    return false;
}

bool isControl(const AtSpiNode &node)
{
    // Only VISIBLE is required, not SHOWING, so controls scrolled out of view still count.
    switch (node.role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_LINK:
    case ATSPI_ROLE_SLIDER:
        return node.has(ATSPI_STATE_VISIBLE);
    default:
        return false;
    }
}

QString describeForFailure(const AtSpiNode &node)
{
    // Names are cut to 80 characters; the list in parentheses always starts with enabled or
    // disabled and adds checked, selected and shown only when they hold.
    return QStringLiteral("role %1 \"%2\" (%3%4%5%6)")
        .arg(node.role)
        .arg(node.name.left(80))
        .arg(node.has(ATSPI_STATE_ENABLED) ? QStringLiteral("enabled") : QStringLiteral("disabled"),
             node.has(ATSPI_STATE_CHECKED) ? QStringLiteral(", checked") : QString(),
             node.has(ATSPI_STATE_SELECTED) ? QStringLiteral(", selected") : QString(),
             node.isShown() ? QStringLiteral(", shown") : QString());
}

} // namespace murvane::test
