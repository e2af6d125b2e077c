/*
 * Holds the main window's one sidebar section and emits selectionChanged only when a new section
 * differs; a name that parses to no section changes nothing.
 */
#include "MainWindow/MainWindowRouter.h"

namespace murvane {

MainWindowRouter::MainWindowRouter(QObject *parent)
    : QObject(parent)
{
}

void MainWindowRouter::setSelection(SidebarSection section)
{
    if (section == m_selection)
        return;
    m_selection = section;
    emit selectionChanged();
}

void MainWindowRouter::setSelectionName(const QString &name)
{
    if (const auto section = fromRawValue<SidebarSection>(name))
        setSelection(*section);
}

} // namespace murvane
