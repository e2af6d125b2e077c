#pragma once
// The main window's root model: what the window shows on each opening (a progress indicator, the
// welcome screen, the permissions screen or the sidebar window), how sign-in, the permissions
// grant and sign-out move it, which page the detail area shows, and the settings group the
// settings page is asked to scroll to. One lives while the window's content does: closing the
// window discards it, and the next opening starts again from loading.

#include "MainWindow/FirstRunRoute.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/SettingsServices.h"
#include "MainWindow/SidebarModel.h"
#include "Settings/SidebarSection.h"

#include <QObject>
#include <QString>
#include <qqmlregistration.h>

namespace murvane {

class AppState;
class BrowserSignIn;
class PermissionsManager;
class SystemAppearance;

class MainWindowShell final : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("App/AppState.h")
    Q_MOC_INCLUDE("App/PermissionsManager.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's controller")
    Q_DISABLE_COPY_MOVE(MainWindowShell)
    Q_PROPERTY(QString route READ routeName NOTIFY routeChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    // The detail area's page.
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool showingAccount READ showingAccount WRITE setShowingAccount NOTIFY showingAccountChanged)
    // The settings group the settings page scrolls to; empty for none.
    Q_PROPERTY(QString settingsGroup READ settingsGroup NOTIFY settingsGroupChanged)
    // The stored appearance choice: "system", "light" or "dark".
    Q_PROPERTY(QString appearance READ appearance NOTIFY appearanceChanged)
    // The appearance in effect: the stored choice, or the desktop's with "system". The view hands
    // it and Reduce Motion to the theme.
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(murvane::SidebarModel *sidebar READ sidebar CONSTANT)
    Q_PROPERTY(murvane::AppState *appState READ appStateObject CONSTANT)
    Q_PROPERTY(murvane::PermissionsManager *permissions READ permissionsObject CONSTANT)
    Q_PROPERTY(murvane::MainWindowRouter *router READ router CONSTANT)
    // What the settings page needs beyond the state; null in views made without it.
    Q_PROPERTY(murvane::SettingsServices *settingsServices READ settingsServices CONSTANT)

public:
    // What the window shows. In QML: MainWindowShell.Screen.welcome.
    enum class Screen { loading, welcome, permissions, sidebar };
    Q_ENUM(Screen)
    // The sidebar window's detail page. In QML: MainWindowShell.Page.home.
    enum class Page { account, home, history, dictionary, settings };
    Q_ENUM(Page)

    static constexpr int defaultWidth = 960;
    static constexpr int defaultHeight = 640;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 520;

    // `desktop` may be null: a light desktop with motion.
    MainWindowShell(AppState &state, PermissionsManager &permissions, MainWindowRouter &router,
                    SystemAppearance *desktop, QObject *parent = nullptr);
    ~MainWindowShell() override;

    FirstRunRoute route() const { return m_route; }
    QString routeName() const { return rawValue(m_route); }
    Screen screen() const { return m_screen; }
    Page page() const { return m_page; }
    bool showingAccount() const { return m_showingAccount; }
    void setShowingAccount(bool showing);
    QString requestedGroup() const { return m_requestedGroup; }
    QString settingsGroup() const { return m_settingsGroup; }
    QString appearance() const;
    bool dark() const { return m_dark; }
    bool reduceMotion() const;
    SidebarModel *sidebar() const { return m_sidebar; }
    MainWindowRouter *router() const { return &m_router; }
    SettingsServices *settingsServices() const { return m_settingsServices; }
    // Before the view is made.
    void setSettingsServices(SettingsServices *services) { m_settingsServices = services; }
    AppState &appState() const { return m_state; }
    // The browser sign-ins of the welcome screen; null where none is wired (they then fail).
    BrowserSignIn *browserSignIn() const { return m_browserSignIn; }
    void setBrowserSignIn(BrowserSignIn *signIn) { m_browserSignIn = signIn; }

    // The start-up task of each opening: a custom dictation key goes back to left Alt, the stored
    // session is restored (off the main thread), the permissions are read, and the route is chosen
    // once. A window the user did not open (at a login start) raises no keyring prompt.
    Q_INVOKABLE void open() { openAsked(true); }
    void openAsked(bool byTheUser);
    // The welcome screen's sign-in finished.
    Q_INVOKABLE void signedIn();
    // The permissions screen saw all three granted.
    Q_INVOKABLE void finishFirstRun();
    // The account page signed out, or its sign-in control was used. Nothing in a build that cannot
    // sign in.
    Q_INVOKABLE void showWelcome();
    // The dictionary page's link to the clean-up setting.
    Q_INVOKABLE void showCleanup();
    // The settings page has scrolled to the requested group.
    Q_INVOKABLE void settingsScrolled();
    Q_INVOKABLE void showAccount();
    // Ctrl+, in the window.
    Q_INVOKABLE void openSettings();
    // Ctrl+Q and the window's Quit control: the same quit as the tray's.
    Q_INVOKABLE void quit() { emit quitRequested(); }
    // The app quits: an edit still open in the window is stored now, while its page stands.
    void endEdits() { emit endingEdits(); }

signals:
    void routeChanged();
    void screenChanged();
    void pageChanged();
    void showingAccountChanged();
    void settingsGroupChanged();
    void appearanceChanged();
    void darkChanged();
    void reduceMotionChanged();
    // The start-up task has chosen the route.
    void opened();
    void quitRequested();
    // The page or the screen is about to change, or the app quits: an edit still open is stored
    // as leaving its row would, before the row goes with its page.
    void endingEdits();

private:
    AppState *appStateObject() const { return &m_state; }
    PermissionsManager *permissionsObject() const { return &m_permissions; }
    void setRoute(FirstRunRoute route);
    void setRequestedGroup(const QString &group);
    void selectIfDifferent(SidebarSection section);
    void sectionChanged();
    // Re-derives the screen, the page and the settings group, announcing what changed.
    void update();
    void updateDark();

    AppState &m_state;
    PermissionsManager &m_permissions;
    MainWindowRouter &m_router;
    SystemAppearance *m_desktop;
    BrowserSignIn *m_browserSignIn = nullptr;
    SidebarModel *m_sidebar = nullptr;
    SettingsServices *m_settingsServices = nullptr;
    FirstRunRoute m_route = FirstRunRoute::loading;
    bool m_showingAccount = false;
    bool m_dark = false;
    QString m_requestedGroup;
    Screen m_screen = Screen::loading;
    Page m_page = Page::home;
    QString m_settingsGroup;
};

} // namespace murvane
