#pragma once
// The tray icon and its menu, drawn from MenuBarMenu: the status line and the commands. Where the
// desktop has no tray at start it logs so (the main window then opens at launch) and watches for
// one (D-Bus and X notices, never a poll): panels often start after the programs of the login.
// The icon shows when a tray comes.

#include "Settings/AppAppearance.h"
#include "Tray/MenuBarMenu.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPalette>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QAction;
class QDBusServiceWatcher;

namespace murvane {

class AppState;
class CheckForUpdatesViewModel;
class UpdatePrompt;
class Updater;
class XEmbedTrayPresence;

class TrayShell final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayShell)

public:
    // Without `xembedTray` only a StatusNotifierItem tray is looked for.
    TrayShell(AppState &state, Updater &updater, CheckForUpdatesViewModel &checkForUpdates,
              std::shared_ptr<XEmbedTrayPresence> xembedTray = nullptr, QObject *parent = nullptr);
    ~TrayShell() override;

    void show();
    // Whether the icon is in a tray: false where the desktop has none.
    bool isShown() const { return m_tray && m_tray->isVisible(); }
    QMenu &menu() { return m_menu; }
    MenuBarMenu &model() { return m_model; }
    QIcon icon() const { return m_icon; }
    // The menu's colours for a stored appearance: none for "system" (the desktop's own).
    static std::optional<QPalette> menuPalette(AppAppearance appearance);

signals:
    // The window is not the shell's to open (it lives above App): whoever owns it listens here.
    void openMainRequested(std::optional<murvane::SidebarSection> section);
    // The menu's Quit (queued, so the menu is closed by then): the app's one way of quitting.
    void quitRequested();
    // The icon is in a tray that appeared after show().
    void trayAppeared();

private slots:
    void showWhenTrayIsThere();

private:
    bool trayIsThere() const;
    void watchForTray();
    // Stops watching and shows the icon.
    void trayAppearedNow();
    void showIcon();

    void build();
    void refresh();
    void refreshIcon();
    QIcon drawnIcon(const QString &name, bool darkDesktop) const;
    void applyAppearance();

    AppState &m_state;
    MenuBarMenu m_model;
    QMenu m_menu;
    QHash<MenuBarMenu::ItemId, QAction *> m_actions;
    // Made once a tray is there: Qt settles for good on the tray protocol when the icon is made.
    std::unique_ptr<QSystemTrayIcon> m_tray;
    // Each state's icon, drawn once: drawing it again renders the SVG anew, and every rendering
    // stays in Qt's pixmap cache under a new key, so the app grew with every take.
    QHash<QString, QIcon> m_drawnIcons;
    QIcon m_icon;
    std::shared_ptr<XEmbedTrayPresence> m_xembedTray;
    QDBusServiceWatcher *m_trayWatcher = nullptr;
    UpdatePrompt *m_updatePrompt;
};

} // namespace murvane
