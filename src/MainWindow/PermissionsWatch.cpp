/*
 * Gives QML the permission rows and keeps the permissions manager polling while a watch runs.
 * start and stop pair holdPolling with releasePolling through m_watching, so one hold is released
 * once, also on destruction. setPermissions moves the snapshot connection to the new manager and
 * carries a running watch across. rows is rebuilt from the permission copy and the current
 * snapshot on every read. open shows a pane's explanation until closeExplanation clears it.
 */
#include "MainWindow/PermissionsWatch.h"

#include "MainWindow/SettingsMenus.h"

#include <QVariantMap>

namespace murvane {

PermissionsWatch::PermissionsWatch(QObject *parent)
    : QObject(parent)
{
}

PermissionsWatch::~PermissionsWatch()
{
    stop();
}

void PermissionsWatch::setPermissions(PermissionsManager *permissions)
{
    // Setting the same manager again returns before any signal.
    if (m_permissions == permissions)
        return;
    const bool watching = m_watching;
    // Stopping before m_permissions changes releases the hold on the manager that took it; start
    // then holds the new one.
    stop();
    disconnect(m_connection);
    m_permissions = permissions;
    if (m_permissions)
        m_connection = connect(m_permissions, &PermissionsManager::snapshotChanged, this,
                               &PermissionsWatch::snapshotChanged);
    if (watching)
        start();
    emit permissionsChanged();
    emit rowsChanged();
}

QString PermissionsWatch::x11WindowsOnlyDescription(PrivacyPane pane)
{
    if (pane == PrivacyPane::inputMonitoring)
        return QStringLiteral("Notices the key in X11 windows only; the input group adds every other app.");
    return QStringLiteral("Types into X11 windows only; uinput access adds every other app.");
}

QVariantList PermissionsWatch::rows() const
{
    QVariantList list;
    // With no manager a default snapshot is read, and the list still has one row per copy entry.
    const PermissionsSnapshot snapshot = m_permissions ? m_permissions->snapshot() : PermissionsSnapshot{};
    for (const PermissionCopyRow &row : SettingsMenus::permissionCopy()) {
        // Any pane other than microphone and accessibility reads the input monitoring status.
        const PermissionStatus status = row.pane == PrivacyPane::microphone ? snapshot.microphone
            : row.pane == PrivacyPane::accessibility                      ? snapshot.accessibility
                                                                          : snapshot.inputMonitoring;
        // Granted, but working in X11 windows only: the row says so and offers what makes it whole.
        const bool x11WindowsOnly = status == PermissionStatus::granted && !snapshot.isComplete(row.pane);
        // "granted" is completeness, not status: a pane granted but working in X11 windows only
        // gives granted false and x11WindowsOnly true.
        list.append(QVariantMap{{QStringLiteral("title"), row.title},
                                {QStringLiteral("description"),
                                 x11WindowsOnly ? x11WindowsOnlyDescription(row.pane) : row.description},
                                {QStringLiteral("pane"), int(row.pane)},
                                {QStringLiteral("granted"), snapshot.isComplete(row.pane)},
                                {QStringLiteral("x11WindowsOnly"), x11WindowsOnly}});
    }
    return list;
}

void PermissionsWatch::start()
{
    if (m_watching || !m_permissions)
        return;
    m_watching = true;
    m_permissions->holdPolling();
}

void PermissionsWatch::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Before m_complete is set only the flag is recorded, and polling is not held.
    if (m_complete)
        active ? start() : stop();
    emit activeChanged();
}

void PermissionsWatch::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    if (m_permissions)
        m_permissions->releasePolling();
}

void PermissionsWatch::snapshotChanged()
{
    emit rowsChanged();
    // Rows refresh on every change, but allGrantedByChange comes only while a watch runs.
    if (m_watching && allGranted())
        emit allGrantedByChange();
}

void PermissionsWatch::open(int pane)
{
    // A pane matching no copy row opens nothing and leaves the explanation as it was.
    const auto privacyPane = PrivacyPane(pane);
    for (const PermissionCopyRow &row : SettingsMenus::permissionCopy()) {
        if (row.pane != privacyPane)
            continue;
        if (m_permissions)
            m_permissions->openSystemSettings(privacyPane);
        m_explanationTitle = row.title;
        m_explanation = PermissionsManager::explanation(privacyPane);
        emit explanationChanged();
        return;
    }
}

void PermissionsWatch::closeExplanation()
{
    if (m_explanation.isEmpty())
        return;
    m_explanationTitle.clear();
    m_explanation.clear();
    emit explanationChanged();
}

} // namespace murvane
