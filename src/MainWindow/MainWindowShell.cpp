#include "MainWindow/MainWindowShell.h"

#include "App/AppState.h"
#include "App/PermissionsManager.h"
#include "Auth/AuthSession.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/SidebarModel.h"
#include "Platform/SystemAppearance.h"
#include "Settings/Preferences.h"

#include <QPointer>

namespace murvane {

namespace {

using Screen = MainWindowShell::Screen;
using Page = MainWindowShell::Page;

Screen screenFor(FirstRunRoute route, SidebarSection selection)
{
    if (route == FirstRunRoute::loading)
        return Screen::loading;
    if (route == FirstRunRoute::welcome || selection == SidebarSection::welcome)
        return Screen::welcome;
    if (route == FirstRunRoute::permissions)
        return Screen::permissions;
    return Screen::sidebar;
}

Page pageFor(bool showingAccount, SidebarSection selection)
{
    if (showingAccount)
        return Page::account;
    switch (selection) {
    case SidebarSection::home:
        return Page::home;
    case SidebarSection::history:
        return Page::history;
    case SidebarSection::dictionary:
        return Page::dictionary;
    case SidebarSection::settings:
    case SidebarSection::permissions:
    case SidebarSection::welcome:
        break;
    }
    return Page::settings;
}

} // namespace

MainWindowShell::MainWindowShell(AppState &state, PermissionsManager &permissions, MainWindowRouter &router,
                                 SystemAppearance *desktop, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_permissions(permissions)
    , m_router(router)
    , m_desktop(desktop)
{
    // Made once every member it reads is in place.
    m_sidebar = new SidebarModel(state, router, *this, this);
    // Queued: a page built for the new section first receives the group requested with the
    // change (the clean-up link), and the request is cleared right after.
    connect(&router, &MainWindowRouter::selectionChanged, this, &MainWindowShell::sectionChanged,
            Qt::QueuedConnection);
    connect(&router, &MainWindowRouter::selectionChanged, this, &MainWindowShell::update);
    connect(&state.preferences(), &Preferences::appearanceChanged, this, &MainWindowShell::appearanceChanged);
    connect(&state.preferences(), &Preferences::appearanceChanged, this, &MainWindowShell::updateDark);
    // A session the keyring kept locked at the restore comes back once it is unlocked: the welcome
    // screen then gives way as after a sign-in.
    connect(&state.auth(), &AuthSession::tokensChanged, this, [this] {
        if (m_route == FirstRunRoute::welcome && m_state.auth().isSignedIn())
            signedIn();
    });
    // Found locked by a later read (a take's, the window opened while it was read) it is not
    // signed out either.
    connect(&state.auth(), &AuthSession::restoreFailureChanged, this, [this] {
        if (m_route == FirstRunRoute::welcome && m_state.auth().isSessionLocked())
            signedIn();
    });
    if (desktop) {
        connect(desktop, &SystemAppearance::prefersDarkChanged, this, &MainWindowShell::updateDark);
        connect(desktop, &SystemAppearance::reduceMotionChanged, this, &MainWindowShell::reduceMotionChanged);
    }
    update();
    updateDark();
}

MainWindowShell::~MainWindowShell() = default;

QString MainWindowShell::appearance() const
{
    return rawValue(m_state.preferences().appearance());
}

bool MainWindowShell::reduceMotion() const
{
    return m_desktop && m_desktop->reduceMotion();
}

void MainWindowShell::updateDark()
{
    bool dark = false;
    switch (m_state.preferences().appearance()) {
    case AppAppearance::system:
        dark = m_desktop && m_desktop->prefersDark();
        break;
    case AppAppearance::light:
        break;
    case AppAppearance::dark:
        dark = true;
        break;
    }
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

void MainWindowShell::setShowingAccount(bool showing)
{
    if (showing == m_showingAccount)
        return;
    m_showingAccount = showing;
    emit showingAccountChanged();
    update();
}

void MainWindowShell::setRoute(FirstRunRoute route)
{
    if (route == m_route)
        return;
    m_route = route;
    emit routeChanged();
    update();
}

void MainWindowShell::setRequestedGroup(const QString &group)
{
    if (group == m_requestedGroup)
        return;
    m_requestedGroup = group;
    update();
}

void MainWindowShell::selectIfDifferent(SidebarSection section)
{
    // The router itself ignores an equal assignment; said here because observers rely on it.
    if (m_router.selection() != section)
        m_router.setSelection(section);
}

void MainWindowShell::openAsked(bool byTheUser)
{
    // The settings page offers no custom key; one stored from outside goes back to the default.
    if (m_state.triggerKeyOption() == TriggerKeyOption::custom)
        m_state.setTriggerKeyOption(TriggerKeyOption::leftOption);
    QPointer<MainWindowShell> self(this);
    m_state.auth().restore([self] {
        // The window may have closed while the keychain answered.
        if (!self)
            return;
        AuthSession &auth = self->m_state.auth();
        const PermissionsSnapshot snapshot = self->m_permissions.refresh();
        // A session the keyring keeps locked is not signed out: the window says it is locked (and
        // how to unlock it) where the session is used, rather than offering a second sign-in.
        if (!auth.didRestore())
            self->setRoute(FirstRunRoute::loading);
        else if (!auth.isSignedIn() && !auth.isSessionLocked() && auth.hasAccountService())
            self->setRoute(FirstRunRoute::welcome);
        else if (snapshot.anyMissing())
            // Keys that reach X11 windows only are a working state: the sign-in's onboarding shows
            // them once, and an opening after it goes to the pages.
            self->setRoute(FirstRunRoute::permissions);
        else
            self->setRoute(FirstRunRoute::home);
        // A build that cannot sign in has no welcome screen to go back to.
        if (self->m_route == FirstRunRoute::permissions
            || (self->m_router.selection() == SidebarSection::welcome && !auth.hasAccountService()))
            self->selectIfDifferent(SidebarSection::home);
        emit self->opened();
    }, byTheUser ? AuthSession::Unlock::ask : AuthSession::Unlock::never);
}

void MainWindowShell::signedIn()
{
    const PermissionsSnapshot snapshot = m_permissions.refresh();
    selectIfDifferent(SidebarSection::home);
    setRoute(snapshot.allGranted() ? FirstRunRoute::home : FirstRunRoute::permissions);
}

void MainWindowShell::finishFirstRun()
{
    setRoute(FirstRunRoute::home);
    selectIfDifferent(SidebarSection::home);
}

void MainWindowShell::showWelcome()
{
    // A build that cannot sign in has no welcome screen: a session it restored and then signed out
    // leaves the account page in place, saying so.
    if (!m_state.auth().hasAccountService())
        return;
    setShowingAccount(false);
    selectIfDifferent(SidebarSection::welcome);
    setRoute(FirstRunRoute::welcome);
}

void MainWindowShell::showCleanup()
{
    setShowingAccount(false);
    selectIfDifferent(SidebarSection::settings);
    setRequestedGroup(QStringLiteral("writing"));
}

void MainWindowShell::settingsScrolled()
{
    setRequestedGroup(QString());
}

void MainWindowShell::showAccount()
{
    setShowingAccount(true);
}

void MainWindowShell::openSettings()
{
    selectIfDifferent(SidebarSection::settings);
}

void MainWindowShell::sectionChanged()
{
    setRequestedGroup(QString());
    setShowingAccount(false);
}

void MainWindowShell::update()
{
    const SidebarSection selection = m_router.selection();
    const Screen screen = screenFor(m_route, selection);
    const Page page = pageFor(m_showingAccount, selection);
    const QString group = selection == SidebarSection::permissions ? QStringLiteral("permissions") : m_requestedGroup;
    if (screen != m_screen || page != m_page)
        emit endingEdits();
    if (screen != m_screen) {
        m_screen = screen;
        emit screenChanged();
    }
    if (page != m_page) {
        m_page = page;
        emit pageChanged();
    }
    if (group != m_settingsGroup) {
        m_settingsGroup = group;
        emit settingsGroupChanged();
    }
}

} // namespace murvane
