/*
 * Tracks the dark-mode preference and Reduce Motion from the XDG portal's Settings. The
 * constructor watches the application's palette, subscribes to SettingChanged, watches the
 * portal's owner and reads the three settings. Replies and signals both go through apply, which
 * sets the portal's dark preference or Reduce Motion. updatePrefersDark then lets that preference
 * win over the palette. m_portalOwner is set from replies and owner changes, and gates which
 * SettingChanged signals are accepted.
 */
#include "Platform/Linux/PortalSystemAppearance.h"

#include "Support/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace murvane {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeAnimationsKey = QStringLiteral("enable-animations");
const QString kdeGlobalsGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeAnimationFactorKey = QStringLiteral("AnimationDurationFactor");

// Read (the portal's first version) wraps the value in one more variant than ReadOne.
QVariant unwrapped(QVariant value)
{
    // Unwraps any depth of nesting: a Read reply of variant(variant(uint 1)) becomes the uint 1.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool paletteIsDark()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    // Lightness below one half counts as dark: a window colour of #202020 is about 0.13, so it is
    // dark.
    return window.lightnessF() < 0.5;
}

} // namespace

PortalSystemAppearance::PortalSystemAppearance(QObject *parent)
    : PortalSystemAppearance(QDBusConnection::sessionBus(), portalService, parent)
{
}

PortalSystemAppearance::PortalSystemAppearance(const QDBusConnection &connection, const QString &service,
                                               QObject *parent)
    : SystemAppearance(parent)
    , m_connection(connection)
    , m_service(service)
{
    // Without a QGuiApplication, palette changes go unseen and the palette fallback is always
    // false.
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    // Computed before the bus check, so the palette decides even when there is no session bus.
    updatePrefersDark();
    if (!m_connection.isConnected()) {
        Log::coordinator().notice(QStringLiteral("appearance: no D-Bus session bus, the palette decides"));
        return;
    }
    // No service name on the subscription: Qt would look the owner up with a blocking call. The
    // sender is checked against the portal that answered instead.
    m_connection.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QDBusMessage)));
    // A portal that restarts answers under a new unique name: read everything from it again.
    m_portalWatcher.setConnection(m_connection);
    // Owner-change mode reports the portal starting, stopping and being replaced.
    m_portalWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_portalWatcher.addWatchedService(m_service);
    connect(&m_portalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty new owner means the portal left. Signals are then ignored until a reply
                // or a new owner names it again, and the last dark preference is kept.
                m_portalOwner = newOwner;
                if (!newOwner.isEmpty())
                    readAll();
            });
    // The first reads are sent here; their replies also record the portal's owner.
    readAll();
}

void PortalSystemAppearance::readAll()
{
    read(appearanceGroup, colorSchemeKey);
    read(gnomeInterfaceGroup, gnomeAnimationsKey);
    read(kdeGlobalsGroup, kdeAnimationFactorKey);
}

bool PortalSystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        updatePrefersDark();
    // The event is passed on unchanged; this filter only observes palette changes.
    return SystemAppearance::eventFilter(watched, event);
}

void PortalSystemAppearance::read(const QString &group, const QString &key, bool oldMethod)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface,
                                                      oldMethod ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
    call << group << key;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    // Each reply is handled on its own. The watcher is parented to this object, so a pending reply
    // dies with it.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key, oldMethod](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Recording the sender here lets SettingChanged be accepted even before any owner
            // change has been seen.
            m_portalOwner = reply.service();
            apply(group, key, unwrapped(reply.arguments().constFirst()));
            return;
        }
        const QString error = reply.errorName();
        // Falls back to Read once: the retry has oldMethod set, so a second UnknownMethod error is
        // not retried again.
        if (!oldMethod && error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            read(group, key, true); // a portal older than ReadOne
            return;
        }
        // A setting the desktop does not have, or no portal: the ordinary cases off GNOME/KDE.
        if (error != QLatin1String("org.freedesktop.portal.Error.NotFound")
            && error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            Log::coordinator().notice(QStringLiteral("appearance: portal setting %1 %2 unreadable: %3")
                                          .arg(group, key, error));
    });
}

void PortalSystemAppearance::onSettingChanged(const QDBusMessage &message)
{
    // Signals are dropped until some reply or owner change has named the portal, and also when
    // they come from any other sender.
    if (m_portalOwner.isEmpty() || message.service() != m_portalOwner)
        return;
    const QVariantList arguments = message.arguments();
    // A signal with fewer than the three expected arguments is ignored.
    if (arguments.size() < 3)
        return;
    apply(arguments[0].toString(), arguments[1].toString(), unwrapped(arguments[2]));
}

void PortalSystemAppearance::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey) {
        bool ok = false;
        // 1 means prefers dark and 2 means prefers light. 0, any other number or a value that is
        // not a number clears the preference, so the palette decides.
        const uint scheme = value.toUInt(&ok);
        if (ok && scheme == 1)
            m_portalPrefersDark = true;
        else if (ok && scheme == 2)
            m_portalPrefersDark = false;
        else
            m_portalPrefersDark.reset();
        updatePrefersDark();
    } else if (group == gnomeInterfaceGroup && key == gnomeAnimationsKey) {
        // Only a real boolean counts: enable-animations false turns Reduce Motion on.
        if (value.userType() == QMetaType::Bool)
            setReduceMotion(!value.toBool());
    } else if (group == kdeGlobalsGroup && key == kdeAnimationFactorKey) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        // Only a factor of 0 or below turns Reduce Motion on; for example, 0.5 leaves it off.
        if (ok)
            setReduceMotion(factor <= 0.0);
    }
}

void PortalSystemAppearance::updatePrefersDark()
{
    // The portal's answer wins when there is one; otherwise the palette decides, and without a GUI
    // application the result is false.
    setPrefersDark(m_portalPrefersDark.value_or(qGuiApp && paletteIsDark()));
}

} // namespace murvane
