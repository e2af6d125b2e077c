#pragma once
// The AT-SPI bus launcher's status ("org.a11y.Status" on "org.a11y.Bus" /org/a11y/bus) over the
// session bus. Every call is asynchronous: the state is cached from one read at start, from the
// launcher's PropertiesChanged announcements and from a read whenever the launcher (re)appears.
// Announcements from any other sender are ignored. Without a session bus the state stays off and
// enable() only logs.

#include "Platform/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

namespace murvane {

class AtSpiAccessibilityBus final : public AccessibilityBus {
    Q_OBJECT

public:
    explicit AtSpiAccessibilityBus(QObject *parent = nullptr);
    explicit AtSpiAccessibilityBus(const QDBusConnection &connection, QObject *parent = nullptr);

    bool isEnabled() const override { return m_enabled; }
    void enable() override;

private slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated,
                             const QDBusMessage &message);

private:
    void onOwnerChanged(const QString &newOwner);
    void readState();
    void setEnabled(bool enabled);

    QDBusConnection m_connection;
    QDBusServiceWatcher m_launcherWatcher;
    QString m_launcherOwner; // the launcher's unique name; empty while none runs
    bool m_enabled = false;
};

} // namespace murvane
