#include "Tray/TrayShell.h"

#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Tray/UpdatePrompt.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>

namespace murvane {

TrayShell::TrayShell(AppState &state, Updater &updater, CheckForUpdatesViewModel &checkForUpdates, QObject *parent)
    : QObject(parent)
    , m_model(state, checkForUpdates)
    , m_updatePrompt(new UpdatePrompt(updater, nullptr, this))
{
    build();
    connect(&m_model, &MenuBarMenu::changed, this, &TrayShell::refresh);
    connect(&m_model, &MenuBarMenu::iconNameChanged, this, &TrayShell::refreshIcon);
    connect(&m_model, &MenuBarMenu::openMainRequested, this, &TrayShell::openMainRequested);
    connect(&m_model, &MenuBarMenu::quitRequested, QCoreApplication::instance(), &QCoreApplication::quit,
            Qt::QueuedConnection);
    // A plain click on the icon (where the tray tells it apart from the menu) opens the window.
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit openMainRequested(std::nullopt);
    });

    refreshIcon();
    m_tray.setToolTip(AppInfo::name);
    m_tray.setContextMenu(&m_menu);
}

TrayShell::~TrayShell() = default;

void TrayShell::build()
{
    for (const MenuBarMenu::Item &item : m_model.items()) {
        if (item.id == MenuBarMenu::ItemId::separator) {
            m_menu.addSeparator();
            continue;
        }
        QAction *action = m_menu.addAction(item.text);
        action->setCheckable(item.checkable);
        action->setShortcut(item.shortcut);
        const MenuBarMenu::ItemId id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { m_model.trigger(id); });
        m_actions.insert(id, action);
    }
    refresh();
}

void TrayShell::refresh()
{
    for (const MenuBarMenu::Item &item : m_model.items()) {
        QAction *action = m_actions.value(item.id);
        if (!action)
            continue;
        action->setText(item.text);
        action->setEnabled(item.enabled);
        action->setChecked(item.checked);
    }
}

void TrayShell::refreshIcon()
{
    m_tray.setIcon(QIcon(QStringLiteral(":/murvane/icons/symbols/tray-%1.svg").arg(m_model.iconName())));
}

void TrayShell::show()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray.show();
        Log::coordinator().notice(QStringLiteral("tray icon shown"));
    } else {
        Log::coordinator().notice(QStringLiteral("no system tray on this desktop"));
    }
}

} // namespace murvane
