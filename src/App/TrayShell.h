#pragma once
// The tray icon and its menu: check for updates, quit. Where the desktop has no tray it logs so.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace murvane {

class CheckForUpdatesViewModel;
class UpdatePrompt;
class Updater;

class TrayShell final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayShell)

public:
    TrayShell(Updater &updater, CheckForUpdatesViewModel &checkForUpdates, QObject *parent = nullptr);
    ~TrayShell() override;

    void show();
    QMenu &menu() { return m_menu; }

private:
    QMenu m_menu;
    QSystemTrayIcon m_tray;
    UpdatePrompt *m_updatePrompt;
};

} // namespace murvane
