#pragma once
// The desktop's appearance through the XDG desktop portal's Settings interface: the
// "org.freedesktop.appearance" "color-scheme" (1 prefers dark, 2 prefers light, 0 or missing: no
// preference) and the desktop's animation switch (GNOME "enable-animations", KDE
// "AnimationDurationFactor" 0) for Reduce Motion. Every call is asynchronous; later changes come
// from the portal's SettingChanged signal. With no preference, or no portal at all, the
// application palette's window colour decides: a dark window colour prefers dark.

#include "Platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusMessage;

namespace murvane {

class PortalSystemAppearance final : public SystemAppearance {
    Q_OBJECT

public:
    explicit PortalSystemAppearance(QObject *parent = nullptr);
    // `service` names the portal (tests serve one of their own).
    PortalSystemAppearance(const QDBusConnection &connection, const QString &service, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // (namespace, key, value); a slot of the message alone takes whatever the sender put in it.
    void onSettingChanged(const QDBusMessage &message);

private:
    void readAll();
    void read(const QString &group, const QString &key, bool oldMethod = false);
    void apply(const QString &group, const QString &key, const QVariant &value);
    void updatePrefersDark();

    QDBusConnection m_connection;
    const QString m_service;
    QDBusServiceWatcher m_portalWatcher;
    QString m_portalOwner; // the unique name that answered; signals from others are ignored
    std::optional<bool> m_portalPrefersDark; // none: no preference, the palette decides
};

} // namespace murvane
