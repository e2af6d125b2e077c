/*
 * Sends one critical-urgency notification on the session bus and reports whether the notification
 * service replied in time.
 */
#include "Platform/Linux/DesktopNotification.h"

#include "Support/AppInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace murvane::DesktopNotification {

bool show(const QString &summary, const QString &body, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), AppInfo::desktopId},
                            {QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)}};
    // Notify's arguments in order: app name, replaces id 0 (a new notification), icon, summary,
    // body, no actions, hints, and -1 to leave the expiry to the server.
    notify << AppInfo::name << 0u << QStringLiteral("murvane") << summary << body << QStringList() << hints
           << -1;
    // An error reply or a timeout is not a ReplyMessage, so both give false.
    return bus.call(notify, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace murvane::DesktopNotification
