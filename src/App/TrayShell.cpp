/*
 * Builds the tray icon from the window icon, with a menu holding an update check, a separator and
 * quit, and shows it only where the desktop has a tray.
 */
#include "App/TrayShell.h"

#include "App/AppInfo.h"
#include "App/UpdatePrompt.h"
#include "Support/Log.h"
#include "Update/CheckForUpdatesViewModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>

namespace murvane {

// The update prompt is parented to this object and gets no widget parent.
TrayShell::TrayShell(Updater &updater, CheckForUpdatesViewModel &checkForUpdates, QObject *parent)
    : QObject(parent)
    , m_tray(QGuiApplication::windowIcon())
    , m_updatePrompt(new UpdatePrompt(updater, nullptr, this))
{
    QAction *check = m_menu.addAction(QStringLiteral("Check for Updates…"));
    // Set once now, then kept in step through canCheckForUpdatesChanged, so the item follows the
    // view model.
    check->setEnabled(checkForUpdates.canCheckForUpdates());
    // The action is the connection's context, so the lambda stops being called once the action is
    // gone.
    connect(&checkForUpdates, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, check,
            [check, &checkForUpdates] { check->setEnabled(checkForUpdates.canCheckForUpdates()); });
    connect(check, &QAction::triggered, &checkForUpdates, &CheckForUpdatesViewModel::checkForUpdates);
    m_menu.addSeparator();
    connect(m_menu.addAction(QStringLiteral("Quit Murvane")), &QAction::triggered, QCoreApplication::instance(),
            &QCoreApplication::quit);

    m_tray.setToolTip(AppInfo::name);
    m_tray.setContextMenu(&m_menu);
}

TrayShell::~TrayShell() = default;

void TrayShell::show()
{
    // Without a tray the icon is never shown; only the log line remains.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray.show();
    else
        Log::coordinator().notice(QStringLiteral("no system tray on this desktop"));
}

} // namespace murvane
