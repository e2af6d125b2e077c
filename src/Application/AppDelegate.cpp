#include "Application/AppDelegate.h"

#include "App/PermissionsManager.h"
#include "Application/LaunchWindowPolicy.h"
#include "MainWindow/MainWindowRouter.h"
#include "Settings/Preferences.h"
#include "Support/Log.h"
#include "Support/UserEnvironment.h"
#include "Tray/TrayShell.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <utility>

namespace murvane {

namespace {

// A grant this soon after launch comes from the launch's own prompt, not from the user later.
constexpr qint64 relaunchGraceMs = 3000;
// How long a login launch without a tray waits for the panel before it opens the window.
constexpr int trayGraceMs = 10000;

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

AppDelegate::Environment AppDelegate::Environment::system(QString executablePath)
{
    Environment environment;
    environment.now = [] { return QDateTime::currentDateTime(); };
    environment.startRelaunch = [](const QString &executable) -> std::optional<QString> {
        // The path reaches the shell as its own argument ($0), never as part of the command.
        QProcess shell;
        shell.setProgram(QStringLiteral("/bin/sh"));
        shell.setArguments({QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""), executable});
        shell.setStandardInputFile(QProcess::nullDevice());
        shell.setProcessEnvironment(UserEnvironment::forChildren());
        if (shell.startDetached())
            return std::nullopt;
        return shell.errorString();
    };
    environment.quit = [] { QCoreApplication::quit(); };
    environment.executablePath = std::move(executablePath);
    return environment;
}

AppDelegate::AppDelegate(AppRoot &root, Environment environment, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_environment(std::move(environment))
{
    m_launchTime = m_environment.now();
}

AppDelegate::~AppDelegate()
{
    disarmAccessibilityWatch();
}

PermissionsManager &AppDelegate::permissions() const
{
    return m_root.permissions();
}

void AppDelegate::applicationWillFinishLaunching()
{
    m_launchedAsLoginItem = m_root.options().autostart;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_launchTime = m_environment.now();
    // The single-instance rule has already run: a second copy never gets this far.

    // The dictation session, the updater, the login item, the keyring and the tray.
    m_root.start();
    m_coordinator = &m_root.dictation();

    installPermissionHook();
    requestMissingPermissions();
    showOnboardingIfNeeded();
    openMainWindowAtLaunchIfNeeded();

    permissions().refresh();
    if (permissions().accessibility() != PermissionStatus::granted)
        observeAccessibilityChanges();
    else
        Log::coordinator().notice(QStringLiteral("accessibility-relaunch observer NOT armed (already granted at launch)"));
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        openWindowStep();
    activate();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    disarmAccessibilityWatch();
}

void AppDelegate::openMainWindow(std::optional<SidebarSection> section)
{
    MainWindowRouter &router = m_root.mainRouter();
    if (section && *section != router.selection())
        router.setSelection(*section);
    openWindowStep();
}

void AppDelegate::openAtLaunch(std::optional<SidebarSection> section)
{
    // At login the user is busy elsewhere (typing a password, an editor restored with the
    // session): the window shows without taking the keyboard.
    if (!m_launchedAsLoginItem) {
        openMainWindow(section);
        return;
    }
    MainWindowRouter &router = m_root.mainRouter();
    if (section && *section != router.selection())
        router.setSelection(*section);
    openWindowStep(Focus::leave);
}

void AppDelegate::setOpenMainWindowAction(std::function<void()> action)
{
    m_openMainWindowAction = std::move(action);
    if (m_openMainWindowAction && m_pendingOpen) {
        m_pendingOpen = false;
        openWindowStep(std::exchange(m_pendingFocus, Focus::take));
    }
}

void AppDelegate::activate()
{
    if (m_activateAction)
        m_activateAction();
}

void AppDelegate::openWindowStep(Focus focus)
{
    // Where the compositor gives every window that shows the keyboard, an opening that must leave
    // the focus alone opens nothing: starting Murvane again opens the window.
    if (focus == Focus::leave && m_root.options().compositorFocusesNewWindows) {
        Log::coordinator().notice(QStringLiteral("launch window: not opened at login: in a Wayland session the "
                                                 "compositor may hand a new window the keyboard; starting Murvane "
                                                 "again opens it"));
        return;
    }
    if (!m_openMainWindowAction) {
        // A request that takes the focus wins over one that leaves it.
        m_pendingFocus = m_pendingOpen && m_pendingFocus == Focus::take ? Focus::take : focus;
        m_pendingOpen = true;
        return;
    }
    if (focus == Focus::leave && m_showWithoutFocusAction)
        m_showWithoutFocusAction();
    else
        // Opening the window brings it forward; there is no separate activation without one.
        m_openMainWindowAction();
}

void AppDelegate::installPermissionHook()
{
    QPointer<AppDelegate> self(this);
    // The key follows input monitoring here: granted while the app runs, the key is watched at once.
    connect(&permissions(), &PermissionsManager::onSnapshotChange, this,
            [self](const PermissionsSnapshot &snapshot) {
                if (!self || !self->m_coordinator || self->m_coordinator->isActive()
                    || snapshot.inputMonitoring != PermissionStatus::granted)
                    return;
                const bool installed = self->m_coordinator->activate();
                Log::coordinator().notice(QStringLiteral("input monitoring granted → in-process key watch ")
                                          + (installed ? QStringLiteral("OK") : QStringLiteral("FAILED")));
            });
}

void AppDelegate::requestMissingPermissions()
{
    const PermissionsSnapshot snapshot = permissions().refresh();
    Log::perms().notice(QStringLiteral("launch snapshot ") + PermissionsManager::describe(snapshot));
    permissions().requestMissingPermissions();
}

void AppDelegate::showOnboardingIfNeeded()
{
    // Keys that reach X11 windows only (a Wayland session's XWayland) work: the status says so,
    // and the window does not open for it at every start.
    if (!permissions().refresh().anyMissing())
        return;
    Log::perms().notice(QStringLiteral("opening customer main window on Permissions (permissions incomplete at launch)"));
    openAtLaunch(SidebarSection::permissions);
}

void AppDelegate::openMainWindowAtLaunchIfNeeded()
{
    Preferences &preferences = m_root.preferences();
    const QString current = LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo());
    const std::optional<QString> lastRun = preferences.lastRunAppVersion();
    preferences.setLastRunAppVersion(current);

    bool open = LaunchWindowPolicy::shouldOpen(m_launchedAsLoginItem, lastRun, current);
    // Without a tray the window is the only way in.
    const bool hasTray = m_environment.trayShown ? m_environment.trayShown()
                                                 : m_root.shell() && m_root.shell()->isShown();
    // A login launch may come before the panel: the window opens only if no tray comes soon.
    if (!hasTray && !open && !m_environment.trayShown && m_root.shell()) {
        Log::coordinator().notice(QStringLiteral("launch window: loginItem=true, no tray yet: opening in %1 s "
                                                 "unless one comes")
                                      .arg(trayGraceMs / 1000));
        auto *grace = new QTimer(this);
        grace->setSingleShot(true);
        connect(m_root.shell(), &TrayShell::trayAppeared, grace, &QObject::deleteLater);
        connect(grace, &QTimer::timeout, this, [this, grace] {
            grace->deleteLater();
            Log::coordinator().notice(QStringLiteral("launch window: no tray came, open=true"));
            if (permissions().snapshot().anyMissing())
                return;
            // Ten seconds into the session the user is typing elsewhere: the keyboard stays there.
            openWindowStep(Focus::leave);
        });
        grace->start(trayGraceMs);
        return;
    }
    if (!hasTray)
        open = true;
    Log::coordinator().notice(QStringLiteral("launch window: loginItem=%1 lastRun=%2 current=%3 open=%4")
                                  .arg(flag(m_launchedAsLoginItem), lastRun.value_or(QStringLiteral("none")), current,
                                       flag(open)));
    // With permissions missing the onboarding has opened it already.
    if (open && !permissions().snapshot().anyMissing())
        openAtLaunch(std::nullopt);
}

void AppDelegate::observeAccessibilityChanges()
{
    if (m_accessibilityObserver)
        return;
    m_accessibilityObserver = connect(&permissions(), &PermissionsManager::accessibilityChanged, this,
                                      &AppDelegate::handleAccessibilityChange, Qt::QueuedConnection);
}

void AppDelegate::disarmAccessibilityWatch()
{
    if (m_accessibilityObserver) {
        disconnect(m_accessibilityObserver);
        m_accessibilityObserver = {};
    }
}

void AppDelegate::handleAccessibilityChange()
{
    // A change queued before the watch was disarmed is dropped.
    if (!m_accessibilityObserver)
        return;
    const bool granted = permissions().refresh().accessibility == PermissionStatus::granted;
    if (granted && m_coordinator && m_coordinator->activate()) {
        Log::coordinator().notice(
            QStringLiteral("accessibility granted: tap installed in-process — skipping auto-relaunch"));
        return;
    }
    const qint64 elapsed = m_launchTime.msecsTo(m_environment.now());
    if (!m_didScheduleRelaunch && granted && elapsed > relaunchGraceMs)
        relaunchSelf();
}

void AppDelegate::relaunchSelf()
{
    m_didScheduleRelaunch = true;
    disarmAccessibilityWatch();

    const QString path = m_environment.executablePath;
    if (path.isEmpty()) {
        Log::coordinator().error(QStringLiteral("auto-relaunch aborted: empty bundlePath"));
        return;
    }
    Log::coordinator().notice(QStringLiteral("scheduling auto-relaunch after Accessibility grant: ") + path);
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            Log::coordinator().notice(QStringLiteral("auto-relaunching now: ") + path);
            // This copy keeps the lock while it quits: the new one, told so, waits for it to end.
            if (const std::optional<QString> error = m_environment.startRelaunch(path))
                Log::coordinator().error(QStringLiteral("auto-relaunch spawn failed: ") + *error);
            m_environment.quit();
        },
        Qt::QueuedConnection);
}

} // namespace murvane
