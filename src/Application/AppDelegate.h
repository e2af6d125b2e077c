#pragma once
// The application's launch and life over what the composition root built: runs the launch
// sequence (dictation, updater, login item, permissions, the main window when it should open),
// serves requests to open the window, and watches for the accessibility grant, after which it
// starts the app again once when the key watch cannot be installed in-process. Main thread.

#include "Application/AppRoot.h"
#include "Settings/SidebarSection.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class AppDelegate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)

public:
    // What the delegate needs of the process; tests replace each.
    struct Environment {
        std::function<QDateTime()> now;
        // Starts a shell that starts `executable` again a second later, not waited for; the
        // error's description when it could not be started.
        std::function<std::optional<QString>(const QString &executable)> startRelaunch;
        std::function<void()> quit;
        // Whether the tray shows the app; empty: the root's tray icon is asked.
        std::function<bool()> trayShown;
        QString executablePath;

        // The system clock, /bin/sh, QCoreApplication::quit.
        static Environment system(QString executablePath);
    };

    // The root outlives the delegate.
    AppDelegate(AppRoot &root, Environment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    AppRoot &root() const { return m_root; }
    // None until the launch sequence has started it.
    DictationCoordinator *coordinator() const { return m_coordinator; }
    bool launchedAsLoginItem() const { return m_launchedAsLoginItem; }
    bool pendingOpen() const { return m_pendingOpen; }
    bool isAccessibilityWatchArmed() const { return static_cast<bool>(m_accessibilityObserver); }
    bool didScheduleRelaunch() const { return m_didScheduleRelaunch; }

    // A login-item launch is one the autostart entry started (its flag).
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The user started the running app again: opens the window when none shows, then brings the
    // app forward.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationWillTerminate();

    // Selects `section` when given and different, then opens or raises the window, or remembers
    // the request until there is a way to open it.
    void openMainWindow(std::optional<SidebarSection> section);
    // Opens (or raises) the main window. Registering it carries out a request that came earlier.
    void setOpenMainWindowAction(std::function<void()> action);
    // Shows the window without taking the focus (an opening the user did not ask for just then);
    // without it such an opening opens the ordinary way.
    void setShowWithoutFocusAction(std::function<void()> action) { m_showWithoutFocusAction = std::move(action); }
    // Brings the app's open window forward; nothing when none is open.
    void setActivateAction(std::function<void()> action) { m_activateAction = std::move(action); }

private:
    // Whether an opening takes the keyboard focus.
    enum class Focus { take, leave };

    void activate();
    void openWindowStep(Focus focus = Focus::take);
    // An opening of the launch's own: at a login start it leaves the focus where it is.
    void openAtLaunch(std::optional<SidebarSection> section);
    void installPermissionHook();
    void requestMissingPermissions();
    void showOnboardingIfNeeded();
    void openMainWindowAtLaunchIfNeeded();
    void observeAccessibilityChanges();
    void handleAccessibilityChange();
    void relaunchSelf();
    void disarmAccessibilityWatch();

    PermissionsManager &permissions() const;

    AppRoot &m_root;
    const Environment m_environment;
    std::function<void()> m_openMainWindowAction;
    std::function<void()> m_activateAction;
    std::function<void()> m_showWithoutFocusAction;
    bool m_pendingOpen = false;
    Focus m_pendingFocus = Focus::take;
    DictationCoordinator *m_coordinator = nullptr;
    QDateTime m_launchTime;
    QMetaObject::Connection m_accessibilityObserver;
    bool m_didScheduleRelaunch = false;
    bool m_launchedAsLoginItem = false;
};

} // namespace murvane
