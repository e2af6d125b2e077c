#pragma once
// The three permission rows of the permissions screen and the settings page, live while the view
// that made it shows: it holds the permission polling from the moment it is complete until it
// goes, says when a change made all three granted, and carries the in-app explanation a row's
// "Open settings" asks for.

#include "App/PermissionsManager.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <qqmlregistration.h>

namespace murvane {

class PermissionsWatch : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(murvane::PermissionsManager *permissions READ permissions WRITE setPermissions NOTIFY
                   permissionsChanged)
    // [{title, description, pane, granted, x11WindowsOnly}] in the order microphone, input
    // monitoring, accessibility. A permission that works in X11 windows only is not granted here:
    // its row says where it works and what makes it whole.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool allGranted READ allGranted NOTIFY rowsChanged)
    // The explanation shown after "Open settings"; empty while none is.
    Q_PROPERTY(QString explanationTitle READ explanationTitle NOTIFY explanationChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY explanationChanged)
    // Whether the view can be seen: the polling is held only then (and refreshes at once when it is
    // seen again).
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit PermissionsWatch(QObject *parent = nullptr);
    ~PermissionsWatch() override;

    PermissionsManager *permissions() const { return m_permissions; }
    void setPermissions(PermissionsManager *permissions);
    QVariantList rows() const;
    static QString x11WindowsOnlyDescription(PrivacyPane pane);
    bool allGranted() const { return m_permissions && m_permissions->allGranted(); }
    QString explanationTitle() const { return m_explanationTitle; }
    QString explanation() const { return m_explanation; }

    // Holds the polling (refreshing at once); undone by stop() or the destructor. Called by QML
    // when the view is complete and active.
    void start();
    void stop();
    bool isWatching() const { return m_watching; }
    bool isActive() const { return m_active; }
    void setActive(bool active);

    Q_INVOKABLE void open(int pane);
    Q_INVOKABLE void closeExplanation();

    void classBegin() override {}
    void componentComplete() override
    {
        m_complete = true;
        if (m_active)
            start();
    }

signals:
    void activeChanged();
    void permissionsChanged();
    void rowsChanged();
    void explanationChanged();
    // A change of the permissions made all three granted (not the state found at start).
    void allGrantedByChange();

private:
    void snapshotChanged();

    QPointer<PermissionsManager> m_permissions;
    QMetaObject::Connection m_connection;
    bool m_watching = false;
    bool m_complete = false;
    bool m_active = true;
    QString m_explanationTitle;
    QString m_explanation;
};

} // namespace murvane
