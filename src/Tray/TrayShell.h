#pragma once
// The tray icon and its menu, drawn from MenuBarMenu: the status line and the commands. Where the
// desktop has no tray it logs so; the main window then opens at every launch.

#include "Settings/AppAppearance.h"
#include "Tray/MenuBarMenu.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPalette>
#include <QSystemTrayIcon>

#include <optional>

class QAction;

namespace murvane {

class AppState;
class CheckForUpdatesViewModel;
class UpdatePrompt;
class Updater;

class TrayShell final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayShell)

public:
    TrayShell(AppState &state, Updater &updater, CheckForUpdatesViewModel &checkForUpdates,
              QObject *parent = nullptr);
    ~TrayShell() override;

    void show();
    // Whether the icon is in a tray: false where the desktop has none.
    bool isShown() const { return m_tray.isVisible(); }
    QMenu &menu() { return m_menu; }
    MenuBarMenu &model() { return m_model; }
    QIcon icon() const { return m_tray.icon(); }
    // The menu's colours for a stored appearance: none for "system" (the desktop's own).
    static std::optional<QPalette> menuPalette(AppAppearance appearance);

signals:
    // The window is not the shell's to open (it lives above App): whoever owns it listens here.
    void openMainRequested(std::optional<murvane::SidebarSection> section);
    // The menu's Quit (queued, so the menu is closed by then): the app's one way of quitting.
    void quitRequested();

private:
    void build();
    void refresh();
    void refreshIcon();
    QIcon drawnIcon(const QString &name, bool darkDesktop) const;
    void applyAppearance();

    AppState &m_state;
    MenuBarMenu m_model;
    QMenu m_menu;
    QHash<MenuBarMenu::ItemId, QAction *> m_actions;
    QSystemTrayIcon m_tray;
    // Each state's icon, drawn once: drawing it again renders the SVG anew, and every rendering
    // stays in Qt's pixmap cache under a new key, so the app grew with every take.
    QHash<QString, QIcon> m_drawnIcons;
    UpdatePrompt *m_updatePrompt;
};

} // namespace murvane
