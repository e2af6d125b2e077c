/*
 * The tray menu's model reads AppState, the update checker and a live caption model it owns, and
 * re-emits changed() whenever one of them alters what an item shows. items() rebuilds the whole
 * list from current state on every call, so a view refreshes by calling it again. The icon name is
 * cached and iconNameChanged() fires only when recomputing gives a different name; trigger() turns
 * an item id into a state change or a request signal.
 */
#include "Tray/MenuBarMenu.h"

#include "App/AppState.h"
#include "App/LiveCaption.h"
#include "Settings/Preferences.h"
#include "Update/CheckForUpdatesViewModel.h"

namespace murvane {

namespace {

QString iconNameFor(const AppState &state)
{
    // Pause is checked before the dictation state, so a paused app shows "mic.slash" even while
    // recording.
    if (state.isPaused())
        return QStringLiteral("mic.slash");
    switch (state.stateKind()) {
    case DictationStateKind::recording:
        return QStringLiteral("mic.fill");
    case DictationStateKind::processing:
        return QStringLiteral("waveform");
    default:
        return QStringLiteral("mic");
    }
}

} // namespace

MenuBarMenu::MenuBarMenu(AppState &state, CheckForUpdatesViewModel &updates, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_updates(updates)
    , m_caption(new LiveCaptionModel(state, this))
    , m_iconName(iconNameFor(state))
{
    connect(m_caption, &LiveCaptionModel::captionChanged, this, &MenuBarMenu::changed);
    connect(&state, &AppState::cleanupEnabledChanged, this, &MenuBarMenu::changed);
    connect(&state, &AppState::isPausedChanged, this, &MenuBarMenu::changed);
    connect(&updates, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, this, &MenuBarMenu::changed);
    // Both signals can change the icon; comparing with the cached name keeps a change that leaves
    // it at, say, "mic" from emitting again.
    for (auto signal : {&AppState::stateChanged, &AppState::isPausedChanged}) {
        connect(&state, signal, this, [this] {
            const QString name = iconNameFor(m_state);
            if (name == m_iconName)
                return;
            m_iconName = name;
            emit iconNameChanged();
        });
    }
}

MenuBarMenu::~MenuBarMenu() = default;

QList<MenuBarMenu::Item> MenuBarMenu::items() const
{
    // Each entry fills id, text, enabled, checkable and checked in that order and leaves the rest
    // at their defaults; e.g. cleanup is enabled, checkable and checked while clean-up is on, and
    // updates is enabled only while a check can start.
    return {
        {ItemId::status, m_caption->statusLine(), false},
        {ItemId::open, QStringLiteral("Open Murvane")},
        {ItemId::cleanup, QStringLiteral("Clean up what I say"), true, true, m_state.cleanupEnabled()},
        {ItemId::pause, m_state.isPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause")},
        // No shortcut shown: Ctrl+, works in the main window, never from the tray's menu.
        {ItemId::settings, QStringLiteral("Settings…")},
        {ItemId::updates, QStringLiteral("Check for Updates…"), m_updates.canCheckForUpdates()},
        {ItemId::separator, QString(), false},
        {ItemId::quit, QStringLiteral("Quit")},
    };
}

MenuBarMenu::IconColors MenuBarMenu::iconColors(const QString &iconName, bool darkDesktop)
{
    const QColor light(0xf5, 0xf5, 0xf7);
    const QColor dark(0x1d, 0x1d, 0x1f);
    // Only recording swaps the glyph for red; its halo is the one any other icon gets on that
    // desktop, e.g. dark on a dark desktop.
    if (iconName == QLatin1String("mic.fill"))
        return {QColor(0xe5, 0x48, 0x4d), darkDesktop ? dark : light};
    return darkDesktop ? IconColors{light, dark} : IconColors{dark, light};
}

QString MenuBarMenu::iconName() const
{
    return m_iconName;
}

void MenuBarMenu::trigger(ItemId id)
{
    switch (id) {
    case ItemId::status:
    case ItemId::separator:
        return;
    case ItemId::open:
        emit openMainRequested(std::nullopt);
        return;
    case ItemId::cleanup:
        // The switch knows two levels: a medium or high level switched off comes back as light.
        m_state.preferences().setCleanupLevel(m_state.cleanupEnabled() ? CleanupLevel::off : CleanupLevel::light);
        return;
    case ItemId::pause:
        m_state.setIsPaused(!m_state.isPaused());
        return;
    case ItemId::settings:
        emit openMainRequested(SidebarSection::settings);
        return;
    case ItemId::updates:
        // Checked again here because trigger() can be called regardless of the item's enabled
        // state.
        if (m_updates.canCheckForUpdates())
            m_updates.checkForUpdates();
        return;
    case ItemId::quit:
        emit quitRequested();
        return;
    }
}

} // namespace murvane
