/*
 * Mirrors the updater's canCheckForUpdates in a property of its own and forwards the command,
 * which is dropped once the updater is destroyed.
 */
#include "Update/CheckForUpdatesViewModel.h"

#include "Update/Updater.h"

namespace murvane {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater &updater, QObject *parent)
    : QObject(parent)
    , m_updater(&updater)
{
    connect(&updater, &Updater::canCheckForUpdatesChanged, this, &CheckForUpdatesViewModel::setCanCheckForUpdates);
    // The signal only reports changes, so the value as it stands now is taken once here.
    setCanCheckForUpdates(updater.canCheckForUpdates());
}

void CheckForUpdatesViewModel::checkForUpdates()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool value)
{
    if (value == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = value;
    emit canCheckForUpdatesChanged();
}

} // namespace murvane
