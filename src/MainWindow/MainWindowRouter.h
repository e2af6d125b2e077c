#pragma once
// The one section the main window shows, shared by the launch code, the menus and the sidebar, so
// a request made while the window is closed is in place when it opens.

#include "Settings/SidebarSection.h"

#include <QObject>
#include <qqmlregistration.h>

namespace murvane {

// Not final: QML creates its instances through a subclass of its own.
class MainWindowRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The raw section name, for QML.
    Q_PROPERTY(QString selection READ selectionName WRITE setSelectionName NOTIFY selectionChanged)

public:
    explicit MainWindowRouter(QObject *parent = nullptr);

    SidebarSection selection() const { return m_selection; }
    void setSelection(SidebarSection section);

    QString selectionName() const { return rawValue(m_selection); }
    // An unknown name changes nothing.
    void setSelectionName(const QString &name);

signals:
    void selectionChanged();

private:
    SidebarSection m_selection = SidebarSection::home;
};

} // namespace murvane
