/*
 * Shows the app in the desktop tray, through either a StatusNotifierItem host on the session bus
 * or an XEmbed tray on X. The constructor builds the QMenu once from the MenuBarMenu model, keys
 * each action by item id, and keeps texts, check marks, the icon and the menu palette in step with
 * the model's and preferences' signals. show() makes the QSystemTrayIcon at once or starts
 * watching the bus and X for a tray; whichever route sees one first calls trayAppearedNow(), which
 * stops both watches and shows the icon. Icons are drawn once per name and desktop lightness, then
 * cached.
 */
#include "Tray/TrayShell.h"

#include "App/AppState.h"
#include "Platform/XEmbedTrayPresence.h"
#include "Settings/Preferences.h"
#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Tray/UpdatePrompt.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace murvane {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

// A StatusNotifierItem host (a panel's tray) has registered with the watcher. Qt asks the same
// before it draws the icon there, and only once in the process's life.
bool statusNotifierHostIsThere()
{
    // Any missing piece answers false: no session bus, no watcher service, an error reply or a
    // reply without arguments; the call blocks for up to 2000 ms.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    // The property comes back wrapped in a D-Bus variant, so the first argument is unwrapped
    // before it is read as a bool.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

} // namespace

TrayShell::TrayShell(AppState &state, Updater &updater, CheckForUpdatesViewModel &checkForUpdates,
                     std::shared_ptr<XEmbedTrayPresence> xembedTray, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_model(state, checkForUpdates)
    , m_xembedTray(std::move(xembedTray))
    , m_updatePrompt(new UpdatePrompt(updater, nullptr, this))
{
    // The menu is built from the model before its signals are connected, so refresh() finds the
    // actions already keyed by id.
    build();
    connect(&m_model, &MenuBarMenu::changed, this, &TrayShell::refresh);
    connect(&m_model, &MenuBarMenu::iconNameChanged, this, &TrayShell::refreshIcon);
    connect(&m_model, &MenuBarMenu::openMainRequested, this, &TrayShell::openMainRequested);
    // Out of the menu's own handler: quitting turns the event loop while the menu closes.
    connect(&m_model, &MenuBarMenu::quitRequested, this, &TrayShell::quitRequested, Qt::QueuedConnection);

    connect(&state.preferences(), &Preferences::appearanceChanged, this, &TrayShell::applyAppearance);
    // Palette and icon are set up front, so showIcon() has a drawn icon to use whenever a tray
    // turns up.
    applyAppearance();
    refreshIcon();
    if (m_xembedTray) {
        // X alone is asked, never the session bus.
        connect(m_xembedTray.get(), &XEmbedTrayPresence::changed, this, [this] {
            // The !m_tray test makes a repeated change signal after the icon is shown do nothing.
            if (!m_tray && m_xembedTray->isPresent())
                trayAppearedNow();
        });
    }
}

TrayShell::~TrayShell() = default;

void TrayShell::build()
{
    for (const MenuBarMenu::Item &item : m_model.items()) {
        // The separator gets no action and no entry in m_actions, which refresh() relies on to
        // skip it.
        if (item.id == MenuBarMenu::ItemId::separator) {
            m_menu.addSeparator();
            continue;
        }
        QAction *action = m_menu.addAction(item.text);
        action->setCheckable(item.checkable);
        action->setShortcut(item.shortcut);
        const MenuBarMenu::ItemId id = item.id;
        // The id is copied into the lambda, so each action triggers its own item after the loop
        // has moved on.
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
    const QString name = m_model.iconName();
    // The desktop counts as dark when the window colour's lightness is under 128 of 255; e.g. a
    // window of lightness 40 with "mic" gives the key "mic/dark".
    const bool darkDesktop = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const QString key = name + (darkDesktop ? QStringLiteral("/dark") : QStringLiteral("/light"));
    auto found = m_drawnIcons.constFind(key);
    // Each name and lightness pair is drawn once; later calls reuse the cached icon.
    if (found == m_drawnIcons.constEnd())
        found = m_drawnIcons.insert(key, drawnIcon(name, darkDesktop));
    m_icon = *found;
    if (m_tray)
        m_tray->setIcon(m_icon);
}

QIcon TrayShell::drawnIcon(const QString &name, bool darkDesktop) const
{
    const QIcon drawing(QStringLiteral(":/murvane/icons/symbols/tray-%1.svg").arg(name));
    const MenuBarMenu::IconColors colors = MenuBarMenu::iconColors(name, darkDesktop);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        // A one-pixel border is left on each side for the halo: at size 16 the glyph is 14 by 14
        // inside a 16 by 16 frame.
        const int inner = size - 2;
        QPixmap glyph = drawing.pixmap(inner, inner);
        // The rendered pixmap may carry the screen's device pixel ratio; a ratio of 1 makes the
        // painter place it pixel for pixel at the offsets below.
        glyph.setDevicePixelRatio(1);
        QPixmap halo = glyph;
        // SourceIn keeps each pixmap's alpha and replaces its colour, turning one glyph shape into
        // a solid glyph and a solid halo.
        for (auto [pixmap, color] : {std::pair{&glyph, colors.glyph}, std::pair{&halo, colors.halo}}) {
            QPainter tint(pixmap);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pixmap->rect(), color);
        }
        QPixmap frame(size, size);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        // The halo is drawn at the eight offsets around (1, 1), so it shows one pixel beyond the
        // glyph on every side, diagonals included, before the glyph goes on top.
        for (int dx = 0; dx <= 2; ++dx) {
            for (int dy = 0; dy <= 2; ++dy) {
                if (dx != 1 || dy != 1)
                    painter.drawPixmap(dx, dy, halo);
            }
        }
        painter.drawPixmap(1, 1, glyph);
        painter.end();
        icon.addPixmap(frame);
    }
    return icon;
}

std::optional<QPalette> TrayShell::menuPalette(AppAppearance appearance)
{
    // With the system appearance no palette is forced; applyAppearance() then sets an empty
    // QPalette, so the menu resolves its colours as if none were set.
    if (appearance == AppAppearance::system)
        return std::nullopt;
    const bool dark = appearance == AppAppearance::dark;
    const QColor window = dark ? QColor(0x2b, 0x2b, 0x2e) : QColor(0xf6, 0xf6, 0xf8);
    const QColor text = dark ? QColor(0xee, 0xee, 0xf0) : QColor(0x1d, 0x1d, 0x1f);
    const QColor disabled = dark ? QColor(0x86, 0x86, 0x8c) : QColor(0x8e, 0x8e, 0x93);
    QPalette palette(text, window);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::Highlight, dark ? QColor(0x3d, 0x8b, 0xfd) : QColor(0x0a, 0x64, 0xd8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, disabled);
    // Disabled text is drawn flat, not etched with a bright shadow.
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
    return palette;
}

void TrayShell::applyAppearance()
{
    m_menu.setPalette(menuPalette(m_state.preferences().appearance()).value_or(QPalette()));
}

void TrayShell::show()
{
    if (m_tray)
        return;
    if (trayIsThere()) {
        showIcon();
        Log::coordinator().notice(QStringLiteral("tray icon shown"));
        return;
    }
    Log::coordinator().notice(QStringLiteral("no system tray on this desktop (yet): watching for one"));
    watchForTray();
}

bool TrayShell::trayIsThere() const
{
    return statusNotifierHostIsThere() || (m_xembedTray && m_xembedTray->isPresent());
}

void TrayShell::watchForTray()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The watcher comes with the panel; its host may register with it a moment later.
        m_trayWatcher = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
        // The watcher's registration and the host's signal both lead to showWhenTrayIsThere(),
        // which asks again before acting, since the watcher can appear before any host has
        // registered.
        connect(m_trayWatcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayShell::showWhenTrayIsThere);
        bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(showWhenTrayIsThere()));
    }
    // An XEmbed tray announces itself to X clients only: its selection is watched.
    if (m_xembedTray && !m_xembedTray->watch())
        Log::coordinator().notice(QStringLiteral("an XEmbed tray that starts later cannot be seen on this display"));
}

void TrayShell::showWhenTrayIsThere()
{
    // Both watches can fire; the !m_tray test lets only the first that finds a tray show the icon.
    if (!m_tray && trayIsThere())
        trayAppearedNow();
}

void TrayShell::trayAppearedNow()
{
    if (m_xembedTray)
        m_xembedTray->stopWatching();
    // The watcher pointer is cleared as it is deleted; when the bus route was never set up it is
    // null and the delete does nothing.
    delete std::exchange(m_trayWatcher, nullptr);
    // The signal subscription is dropped too, so a later host registration calls nothing.
    QDBusConnection::sessionBus().disconnect(watcherService, watcherPath, watcherService,
                                             QStringLiteral("StatusNotifierHostRegistered"), this,
                                             SLOT(showWhenTrayIsThere()));
    showIcon();
    Log::coordinator().notice(QStringLiteral("tray icon shown (a tray appeared)"));
    emit trayAppeared();
}

void TrayShell::showIcon()
{
    m_tray = std::make_unique<QSystemTrayIcon>();
    // A plain click on the icon (where the tray tells it apart from the menu) opens the window.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit openMainRequested(std::nullopt);
    });
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(AppInfo::name);
    m_tray->setContextMenu(&m_menu);
    m_tray->show();
}

} // namespace murvane
