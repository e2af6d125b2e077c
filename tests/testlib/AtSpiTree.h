#pragma once
// The application's accessibility tree as a screen reader reads it: over the AT-SPI bus, through
// D-Bus connections of the reader's own. Reads block on the bridge's answers, so they run on a
// thread of their own (offThread) while the test's thread keeps answering.

#include <QDBusConnection>
#include <QFuture>
#include <QList>
#include <QString>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace murvane::test {

struct AtSpiReference {
    QString service;
    QString path;
};

struct AtSpiNode {
    AtSpiReference reference;
    QString name;
    QString description;
    uint role = 0;
    std::uint64_t states = 0;
    // How far below the application it sits, and its parent's index in the list read (-1 for the
    // application itself).
    int depth = 0;
    int parent = -1;

    bool has(AtspiStateType state) const { return states & (std::uint64_t(1) << unsigned(state)); }
    // Shown on screen now (not merely in the tree).
    bool isShown() const { return has(ATSPI_STATE_SHOWING) && has(ATSPI_STATE_VISIBLE); }
};

class AtSpiReader {
public:
    // Connects to the session's accessibility bus; isConnected() says whether that worked.
    AtSpiReader();
    ~AtSpiReader();
    AtSpiReader(const AtSpiReader &) = delete;
    AtSpiReader &operator=(const AtSpiReader &) = delete;

    bool isConnected() const;
    QList<AtSpiReference> children(const AtSpiReference &node) const;
    AtSpiNode describe(const AtSpiReference &node) const;
    // Every node of the application called `name`, breadth first; empty while it is not there.
    QList<AtSpiNode> application(const QString &name) const;
    // Runs the node's action called "Press" (or "Toggle", which a checkable menu entry offers
    // instead); false when it has neither.
    bool press(const AtSpiReference &node) const;
    // The whole text of a node that offers the Text interface (an entry); empty otherwise.
    QString text(const AtSpiReference &node) const;

private:
    QDBusMessage call(const AtSpiReference &node, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const;

    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};

// Runs `work` on a thread of its own while this thread keeps answering the bridge's calls.
template <typename Work>
auto offThread(Work work)
{
    auto future = QtConcurrent::run(work);
    while (!future.isFinished())
        QTest::qWait(10);
    return future.result();
}

// The tree of the application called `name`, read from a thread of its own.
QList<AtSpiNode> readApplication(const QString &name);
// Presses the node (see AtSpiReader::press), from a thread of its own.
bool pressNode(const AtSpiNode &node);
// The node's text (see AtSpiReader::text), from a thread of its own.
QString readText(const AtSpiNode &node);

// The first node called `name` with `role` (any role when 0).
std::optional<AtSpiNode> findNode(const QList<AtSpiNode> &nodes, const QString &name, uint role = 0);
// Whether `node` lies under `ancestor` in the list read.
bool isBelow(const QList<AtSpiNode> &nodes, const AtSpiNode &node, const AtSpiNode &ancestor);
// The nodes a screen reader stops at: visible (on screen or scrolled away), of a role that the user
// acts on or edits.
bool isControl(const AtSpiNode &node);
// One line for failure messages: role, name and the states that matter here.
QString describeForFailure(const AtSpiNode &node);

} // namespace murvane::test
