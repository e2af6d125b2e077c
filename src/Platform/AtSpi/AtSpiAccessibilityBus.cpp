#include "Platform/AtSpi/AtSpiAccessibilityBus.h"

#include "Support/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace murvane {

namespace {

const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString enabledProperty = QStringLiteral("IsEnabled");

QString describe(const QDBusMessage &error)
{
    return QStringLiteral("%1: %2").arg(error.errorName(), error.errorMessage().left(300));
}

} // namespace

AtSpiAccessibilityBus::AtSpiAccessibilityBus(QObject *parent)
    : AtSpiAccessibilityBus(QDBusConnection::sessionBus(), parent)
{
}

AtSpiAccessibilityBus::AtSpiAccessibilityBus(const QDBusConnection &connection, QObject *parent)
    : AccessibilityBus(parent)
    , m_connection(connection)
{
    if (!m_connection.isConnected()) {
        Log::perms().notice(QStringLiteral("accessibility bus: no D-Bus session bus, the AT-SPI bus reads as off"));
        return;
    }
    // No service name on the subscription: Qt would look the owner up with a blocking call. The
    // sender is checked against the launcher's owner instead.
    m_connection.connect(QString(), launcherPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                         {statusInterface}, QString(), this,
                         SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    m_launcherWatcher.setConnection(m_connection);
    m_launcherWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_launcherWatcher.addWatchedService(launcherService);
    connect(&m_launcherWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { onOwnerChanged(newOwner); });
    readState();
}

void AtSpiAccessibilityBus::enable()
{
    if (!m_connection.isConnected()) {
        Log::perms().notice(QStringLiteral("accessibility bus: no D-Bus session bus, cannot switch the AT-SPI bus on"));
        return;
    }
    // Starting the launcher (D-Bus activation) is wanted here: switching the bus on is the point.
    QDBusMessage call = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface,
                                                      QStringLiteral("Set"));
    call << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(true));
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (finished->isError()) {
            Log::perms().error(QStringLiteral("accessibility bus could not be switched on: %1")
                                   .arg(describe(finished->reply())));
            return;
        }
        readState();
    });
}

void AtSpiAccessibilityBus::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                const QStringList &invalidated, const QDBusMessage &message)
{
    if (interface != statusInterface || m_launcherOwner.isEmpty() || message.service() != m_launcherOwner)
        return;
    if (const auto value = changed.constFind(enabledProperty); value != changed.constEnd())
        setEnabled(value->toBool());
    else if (invalidated.contains(enabledProperty))
        readState();
    emit statusAnnounced();
}

void AtSpiAccessibilityBus::onOwnerChanged(const QString &newOwner)
{
    m_launcherOwner = newOwner;
    if (newOwner.isEmpty())
        setEnabled(false);
    else
        readState();
}

void AtSpiAccessibilityBus::readState()
{
    QDBusMessage call = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface,
                                                      QStringLiteral("Get"));
    call << statusInterface << enabledProperty;
    // Only asking: a launcher that does not run is not started for it.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // No launcher runs: the ordinary case outside a desktop with accessibility.
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                Log::perms().notice(QStringLiteral("accessibility bus state unreadable: %1").arg(describe(reply)));
            return;
        }
        m_launcherOwner = reply.service();
        setEnabled(reply.arguments().constFirst().value<QDBusVariant>().variant().toBool());
    });
}

void AtSpiAccessibilityBus::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Log::perms().notice(QStringLiteral("accessibility bus %1").arg(enabled ? QStringLiteral("on") : QStringLiteral("off")));
    emit enabledChanged(enabled);
}

} // namespace murvane
