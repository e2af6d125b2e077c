/*
 * Tests MainWindowShell and its sidebar model, each built over a MainWindowFixture. Most cases
 * build an Opened holder, which sets the router's selection before the shell exists, then call
 * open() and wait for the opened signal. The screen that opening shows (welcome, permissions or
 * sidebar) and the page behind it depend on four things: the stored session, the fake checker's
 * permissions, whether a sign-in service is configured, and the selection held beforehand. Later
 * cases change the fake desktop, the fake checker or the central state. They then read the text
 * and flags derived from it through the sidebar model, HomePageModel, the live caption and
 * AccountController. Options take effect before the central state is built, and the route is fixed
 * only when a shell opens.
 */
#include "Auth/SupabaseAuthClient.h"
#include "App/LiveCaption.h"
#include "MainWindow/AccountController.h"
#include "MainWindow/HomePageModel.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"
#include "MainWindow/SidebarModel.h"
#include "Network/HttpClient.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/RefusingKeychainStore.h"

#include <QMetaEnum>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

// Registers the optional e-mail and the provider need with Qt's meta-type system, so both can
// serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(murvane::ProviderReadiness::Need)

namespace {

// Holds a fixture and a shell built over it. The fixture is declared first, so it is constructed
// before the shell and destroyed after it; the shell keeps references to the fixture's state,
// permissions and router.
struct Opened {
    explicit Opened(const MainWindowFixture::Options &options = {},
                    SidebarSection selection = SidebarSection::home)
        : fixture(options)
    {
        // The selection is set before the shell is constructed, so the shell starts from it as the
        // section the window was opened on.
        fixture.router.setSelection(selection);
        // The fixture's fake desktop is passed by address as the appearance source; the later
        // shells built directly in tests pass nullptr instead.
        shell = std::make_unique<MainWindowShell>(*fixture.state, *fixture.permissions, fixture.router,
                                                  &fixture.desktop);
    }

    // Runs the opening's start-up task to its end.
    bool open()
    {
        // The spy is attached before open(), so it also counts an opened signal emitted
        // synchronously inside open(), which happens when the session is already restored.
        QSignalSpy opened(shell.get(), &MainWindowShell::opened);
        shell->open();
        // qWaitFor spins the event loop for up to 5000 ms and returns false on timeout. Callers
        // turn that false into a failed QVERIFY.
        return QTest::qWaitFor([&] { return opened.count() == 1; }, 5000);
    }

    MainWindowFixture fixture;
    std::unique_ptr<MainWindowShell> shell;
};

} // namespace

// An enum value by its name, as the tables give it.
template <typename Enum>
QString keyOf(Enum value)
{
    // The key is the enumerator's declared name, so a table can spell a screen or page as
    // "welcome" or "settings". An unknown value gives a null key and therefore an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

class MainWindowShellTest : public QObject {
    Q_OBJECT

private slots:
    // Each row describes one opening: whether a session is stored, whether all permissions are
    // granted, whether the key permissions reach X11 windows only, and the section selected
    // beforehand. It then gives the expected screen, page and selection afterwards.
    void openingChoosesTheScreen_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("allGranted");
        QTest::addColumn<bool>("x11WindowsOnly"); // the key permissions reach X11 windows only
        QTest::addColumn<SidebarSection>("selection");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("page");
        QTest::addColumn<SidebarSection>("selectionAfter");
        QTest::newRow("signed out") << false << false << false << SidebarSection::home << "welcome" << "home"
                                    << SidebarSection::home;
        // A missing permission sends the section home, so the sidebar window later opens there.
        QTest::newRow("permission missing") << true << false << false << SidebarSection::history << "permissions"
                                            << "home" << SidebarSection::home;
        // A working state the status describes, not a permission to ask for at every opening.
        QTest::newRow("keys and paste in X11 windows only") << true << true << true << SidebarSection::home
                                                            << "sidebar" << "home" << SidebarSection::home;
        // A narrow scope does not excuse a denied permission: the permissions screen still comes
        // first.
        QTest::newRow("X11 windows only, one missing") << true << false << true << SidebarSection::home
                                                       << "permissions" << "home" << SidebarSection::home;
        QTest::newRow("opened from Settings…") << true << true << false << SidebarSection::settings << "sidebar"
                                               << "settings" << SidebarSection::settings;
        QTest::newRow("permissions section") << true << true << false << SidebarSection::permissions << "sidebar"
                                             << "settings" << SidebarSection::permissions;
        // A signed-in session opened on the welcome section still shows the welcome screen and
        // keeps that selection, with the settings page behind it.
        QTest::newRow("after sign-out") << true << true << false << SidebarSection::welcome << "welcome" << "settings"
                                        << SidebarSection::welcome;
    }

    void openingChoosesTheScreen()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, allGranted);
        QFETCH(bool, x11WindowsOnly);
        QFETCH(SidebarSection, selection);
        QFETCH(QString, screen);
        QFETCH(QString, page);
        QFETCH(SidebarSection, selectionAfter);
        // The braced options fill signedIn and allGranted in declaration order; the e-mail and the
        // account service keep their defaults.
        Opened window({signedIn, allGranted}, selection);
        // The scopes are changed on the fake after the fixture is built but before open(), which
        // is where the screen is chosen.
        if (x11WindowsOnly) {
            window.fixture.checker->statuses.inputMonitoringScope = PermissionScope::x11WindowsOnly;
            window.fixture.checker->statuses.accessibilityScope = PermissionScope::x11WindowsOnly;
        }
        // Until the start-up task finishes, every row shows the loading screen.
        QCOMPARE(keyOf(window.shell->screen()), QStringLiteral("loading"));
        QVERIFY(window.open());
        QCOMPARE(keyOf(window.shell->screen()), screen);
        QCOMPARE(keyOf(window.shell->page()), page);
        QCOMPARE(window.fixture.router.selection(), selectionAfter);
    }

    void firstRunWalksThrough()
    {
        // Signed out with accessibility denied, so the walk passes through welcome, then
        // permissions, then the pages.
        Opened window({false, false});
        QVERIFY(window.open());
        QCOMPARE(keyOf(window.shell->screen()), QStringLiteral("welcome"));
        window.fixture.router.setSelection(SidebarSection::history);
        // Signing in while a permission is missing moves to the permissions screen and resets the
        // history selection to home.
        window.shell->signedIn();
        QCOMPARE(keyOf(window.shell->screen()), QStringLiteral("permissions"));
        QCOMPARE(window.fixture.router.selection(), SidebarSection::home);
        // Accessibility is granted on the fake before finishFirstRun, and the walk then ends on
        // the sidebar's home page.
        window.fixture.checker->statuses.accessibility = PermissionStatus::granted;
        window.shell->finishFirstRun();
        QCOMPARE(keyOf(window.shell->screen()), QStringLiteral("sidebar"));
        QCOMPARE(keyOf(window.shell->page()), QStringLiteral("home"));
    }

    void signingInWithEverythingGrantedGoesHome()
    {
        Opened window({false, true});
        QVERIFY(window.open());
        window.shell->signedIn();
        // With nothing to ask for, the route after sign-in is home rather than the permissions
        // step.
        QCOMPARE(window.shell->route(), FirstRunRoute::home);
    }

    void signOutAndBackIn()
    {
        Opened window;
        QVERIFY(window.open());
        // The account page is opened first, so the test can check that showWelcome closes it.
        window.shell->showAccount();
        QCOMPARE(keyOf(window.shell->page()), QStringLiteral("account"));
        // showWelcome, used here as the sign-out, closes the account page, selects the welcome
        // section and switches to the welcome screen.
        window.shell->showWelcome();
        QVERIFY(!window.shell->showingAccount());
        QCOMPARE(window.fixture.router.selection(), SidebarSection::welcome);
        QCOMPARE(keyOf(window.shell->screen()), QStringLiteral("welcome"));
        // Signing back in with everything granted puts the selection back to home and shows the
        // sidebar.
        window.shell->signedIn();
        QCOMPARE(window.fixture.router.selection(), SidebarSection::home);
        QCOMPARE(keyOf(window.shell->screen()), QStringLiteral("sidebar"));
    }

    // A build that cannot sign in never shows the welcome screen: every opening goes on to the
    // permissions screen or the pages, and a sign-out (of a session kept from another build) stays
    // on the account page.
    void noWelcomeScreenWithoutAnAccountService_data()
    {
        // Columns: whether all permissions are granted, the section selected before opening, and
        // the expected screen and selection afterwards.
        QTest::addColumn<bool>("allGranted");
        QTest::addColumn<SidebarSection>("selection");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<SidebarSection>("selectionAfter");
        QTest::newRow("permission missing") << false << SidebarSection::history << "permissions"
                                            << SidebarSection::home;
        QTest::newRow("opened from Settings…") << true << SidebarSection::settings << "sidebar"
                                               << SidebarSection::settings;
        // Even an explicit welcome selection is replaced by home when there is no sign-in service.
        QTest::newRow("welcome asked for") << true << SidebarSection::welcome << "sidebar" << SidebarSection::home;
    }

    void noWelcomeScreenWithoutAnAccountService()
    {
        QFETCH(bool, allGranted);
        QFETCH(SidebarSection, selection);
        QFETCH(QString, screen);
        QFETCH(SidebarSection, selectionAfter);
        // Signed out, and with accountService off the fixture stores no sign-in URL or publishable
        // key.
        MainWindowFixture::Options options{false, allGranted};
        options.accountService = false;
        Opened window(options, selection);
        QVERIFY(window.open());
        QCOMPARE(keyOf(window.shell->screen()), screen);
        QCOMPARE(window.fixture.router.selection(), selectionAfter);

        // A second shell over the same state and router stands for the next opening of the window.
        // It must land on the same screen as the first.
        MainWindowShell next(*window.fixture.state, *window.fixture.permissions, window.fixture.router, nullptr);
        QSignalSpy opened(&next, &MainWindowShell::opened);
        next.open();
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(keyOf(next.screen()), screen);
        next.showAccount();
        // With no welcome screen to go to, showWelcome leaves both the screen and the open account
        // page as they were.
        next.showWelcome();
        QCOMPARE(keyOf(next.screen()), screen);
        QVERIFY(next.showingAccount());
    }

    // The route moves only by the start-up task and the callbacks: a permission revoked while the
    // window is open changes nothing until the next opening.
    void revokedPermissionWaitsForTheNextOpening()
    {
        Opened window;
        QVERIFY(window.open());
        // Denying the microphone and refreshing the manager updates the permission status, yet the
        // open shell stays on the sidebar.
        window.fixture.checker->statuses.microphone = PermissionStatus::denied;
        window.fixture.permissions->refresh();
        QCOMPARE(keyOf(window.shell->screen()), QStringLiteral("sidebar"));
        // A new shell stands for the next opening, and it picks up the denial when it chooses its
        // route.
        MainWindowShell next(*window.fixture.state, *window.fixture.permissions, window.fixture.router, nullptr);
        QSignalSpy opened(&next, &MainWindowShell::opened);
        next.open();
        // The session is already restored: the route is chosen at once.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(keyOf(next.screen()), QStringLiteral("permissions"));
    }

    void cleanupLinkAsksForTheWritingGroupOnce()
    {
        Opened window;
        QVERIFY(window.open());
        // The section is changed to dictionary, and qWait(0) lets pending events run before the
        // cleanup link is followed.
        window.fixture.router.setSelection(SidebarSection::dictionary);
        QTest::qWait(0);
        window.shell->showAccount();
        QSignalSpy group(window.shell.get(), &MainWindowShell::settingsGroupChanged);
        // showCleanup closes the account page, shows the settings page and requests the writing
        // group.
        window.shell->showCleanup();
        QVERIFY(!window.shell->showingAccount());
        QCOMPARE(keyOf(window.shell->page()), QStringLiteral("settings"));
        // The page is built with the request; the section change clears it right after.
        QCOMPARE(window.shell->settingsGroup(), QStringLiteral("writing"));
        QTRY_COMPARE(window.shell->settingsGroup(), QString());
        // Two notifications are expected: one when the writing group is set and one when it is
        // cleared.
        QCOMPARE(group.count(), 2);
    }

    void settingsPageScrollsToPermissionsForThatSection()
    {
        Opened window({}, SidebarSection::permissions);
        QVERIFY(window.open());
        // Opening on the permissions section asks the settings page for the permissions group. A
        // scroll report does not clear it while that section stays selected.
        QCOMPARE(window.shell->settingsGroup(), QStringLiteral("permissions"));
        window.shell->settingsScrolled();
        QCOMPARE(window.shell->settingsGroup(), QStringLiteral("permissions"));
    }

    void customKeyGoesBackToLeftAltAtEachOpening()
    {
        Opened window;
        // A custom key and code are stored before opening; open() resets them to left Alt without
        // waiting for the session.
        window.fixture.state->setTriggerKeyOption(TriggerKeyOption::custom);
        window.fixture.state->setCustomTriggerKeyCode(122);
        window.shell->open();
        // Before the session is restored.
        QCOMPARE(window.fixture.state->triggerKeyOption(), TriggerKeyOption::leftOption);
        // The reset reaches the stored preferences as well as the state's option.
        QCOMPARE(window.fixture.app.preferences.triggerKey(), TriggerKey::leftOption());
    }

    void closingBeforeTheSessionIsRestoredIsHarmless()
    {
        Opened window;
        // The QPointer becomes null once the shell is deleted, which proves reset() destroyed it
        // while the restore was still pending.
        QPointer<MainWindowShell> gone = window.shell.get();
        window.shell->open();
        window.shell.reset();
        QVERIFY(!gone);
        // The restore still completes with no shell left, and the extra 20 ms lets further pending
        // events run afterwards.
        QTRY_VERIFY(window.fixture.state->auth().didRestore());
        QTest::qWait(20);
    }

    void ctrlCommaOpensSettings()
    {
        Opened window;
        QVERIFY(window.open());
        window.shell->showAccount();
        QSignalSpy changed(&window.fixture.router, &MainWindowRouter::selectionChanged);
        window.shell->openSettings();
        window.shell->openSettings();
        // The second openSettings finds settings already selected, so the router emits only once.
        QCOMPARE(changed.count(), 1);
        QTRY_COMPARE(keyOf(window.shell->page()), QStringLiteral("settings"));
    }

    void appearanceInEffect()
    {
        Opened window;
        QSignalSpy dark(window.shell.get(), &MainWindowShell::darkChanged);
        QVERIFY(!window.shell->dark());
        // Before any appearance is set, dark() follows the desktop's preference.
        window.fixture.desktop.setPrefersDark(true);
        QVERIFY(window.shell->dark());
        window.fixture.app.preferences.setAppearance(AppAppearance::light);
        QVERIFY(!window.shell->dark());
        // The stored choice wins over the desktop's.
        window.fixture.desktop.setPrefersDark(false);
        window.fixture.app.preferences.setAppearance(AppAppearance::dark);
        QVERIFY(window.shell->dark());
        // Three changes are counted: the desktop turning dark, the stored light choice, and the
        // stored dark choice. The desktop going light in between changes nothing, because light
        // was already stored.
        QCOMPARE(dark.count(), 3);
        window.fixture.desktop.setReduceMotion(true);
        // reduceMotion is read from the desktop too.
        QVERIFY(window.shell->reduceMotion());
    }

    // --- The sidebar ---

    void highlightedRow_data()
    {
        QTest::addColumn<SidebarSection>("selection");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("row");
        QTest::newRow("home") << SidebarSection::home << false << "home";
        QTest::newRow("dictionary") << SidebarSection::dictionary << false << "dictionary";
        // The permissions section has no row of its own, so the Settings row is highlighted.
        QTest::newRow("permissions lights Settings") << SidebarSection::permissions << false << "settings";
        QTest::newRow("welcome lights nothing") << SidebarSection::welcome << false << "";
        // While the account page shows, no section row is highlighted, even though history is
        // selected.
        QTest::newRow("account page") << SidebarSection::history << true << "";
    }

    void highlightedRow()
    {
        QFETCH(SidebarSection, selection);
        QFETCH(bool, account);
        QFETCH(QString, row);
        Opened window({}, selection);
        // No open() is needed: the highlight follows only the router's selection and the account
        // flag.
        window.shell->setShowingAccount(account);
        QCOMPARE(window.shell->sidebar()->selectedRow(), row);
        QCOMPARE(window.shell->sidebar()->accountSelected(), account);
    }

    void rowClicks()
    {
        Opened window;
        SidebarModel &sidebar = *window.shell->sidebar();
        QCOMPARE(sidebar.items().size(), 4);
        QSignalSpy changed(&window.fixture.router, &MainWindowRouter::selectionChanged);
        // The current section's row notifies nobody, but closes the account page.
        window.shell->showAccount();
        sidebar.clickRow(QStringLiteral("home"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!window.shell->showingAccount());
        QCOMPARE(sidebar.selectedRow(), QStringLiteral("home"));
        // A click on another row changes the selection, and the page follows it.
        sidebar.clickRow(QStringLiteral("history"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(keyOf(window.shell->page()), QStringLiteral("history"));
        // Row names match exactly, so "History" is ignored and the count stays at one.
        sidebar.clickRow(QStringLiteral("History"));
        QCOMPARE(changed.count(), 1);
        sidebar.clickAccount();
        QVERIFY(sidebar.accountSelected());
    }

    void appearanceToggle()
    {
        Opened window;
        SidebarModel &sidebar = *window.shell->sidebar();
        window.fixture.desktop.setPrefersDark(true);
        // With the desktop dark and nothing stored, the toggle offers light mode with the sun
        // symbol.
        QCOMPARE(sidebar.appearanceSymbol(), QStringLiteral("sun.max"));
        QCOMPARE(sidebar.appearanceLabel(), QStringLiteral("Switch to light mode"));
        // Toggling stores the opposite of the appearance in effect, here light, and the symbol and
        // label flip with it.
        sidebar.toggleAppearance();
        QCOMPARE(window.fixture.app.preferences.appearance(), AppAppearance::light);
        QCOMPARE(sidebar.appearanceSymbol(), QStringLiteral("moon"));
        QCOMPARE(sidebar.appearanceLabel(), QStringLiteral("Switch to dark mode"));
        // A second toggle stores dark; it does not return to following the desktop.
        sidebar.toggleAppearance();
        QCOMPARE(window.fixture.app.preferences.appearance(), AppAppearance::dark);
    }

    void statusCard_data()
    {
        QTest::addColumn<DictationStateKind>("kind");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("blinks");
        QTest::addColumn<QString>("tone");
        QTest::newRow("idle") << DictationStateKind::idle << false << "ready" << "Ready" << false << "good";
        // An error looks the same as idle on the card: a ready dot with the good tone.
        QTest::newRow("error") << DictationStateKind::error << false << "ready" << "Ready" << false << "good";
        QTest::newRow("recording") << DictationStateKind::recording << false << "listening" << "Listening…" << true
                                   << "bad";
        QTest::newRow("processing") << DictationStateKind::processing << false << "transcribing"
                                    << "Transcribing…" << false << "muted";
        // Pausing overrides recording: the dot stops blinking and turns muted.
        QTest::newRow("paused while recording") << DictationStateKind::recording << true << "paused" << "Paused"
                                                << false << "muted";
    }

    void statusCard()
    {
        QFETCH(DictationStateKind, kind);
        QFETCH(bool, paused);
        QFETCH(QString, dot);
        QFETCH(QString, word);
        QFETCH(bool, blinks);
        QFETCH(QString, tone);
        Opened window;
        // Only the error state carries a message; the other kinds get an empty one.
        window.fixture.state->setState({kind, kind == DictationStateKind::error ? QStringLiteral("Oops") : QString()});
        window.fixture.state->setIsPaused(paused);
        const SidebarModel &sidebar = *window.shell->sidebar();
        QCOMPARE(sidebar.dot(), dot);
        QCOMPARE(sidebar.statusWord(), word);
        QCOMPARE(sidebar.dotBlinks(), blinks);
        QCOMPARE(sidebar.dotTone(), tone);
    }

    // Ready only while the key is watched; otherwise the card says what is missing.
    void statusCardOfAKeyNotWatchedEverywhere_data()
    {
        QTest::addColumn<KeyWatch>("watch");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("hint");
        // Reaching X11 windows only still counts as ready, and the hint names where the key works.
        QTest::newRow("X11 windows only") << KeyWatch::x11WindowsOnly << "Ready" << "good"
                                          << "Hold left Alt in X11 windows";
        QTest::newRow("input monitoring missing") << KeyWatch::needsInputMonitoring << "Key not watched" << "muted"
                                                  << "Needs Input Monitoring";
        QTest::newRow("the key source failed") << KeyWatch::failed << "Key not watched" << "muted"
                                               << "The log file says why";
    }

    void statusCardOfAKeyNotWatchedEverywhere()
    {
        QFETCH(KeyWatch, watch);
        QFETCH(QString, word);
        QFETCH(QString, tone);
        QFETCH(QString, hint);
        Opened window;
        const SidebarModel &sidebar = *window.shell->sidebar();
        // One keyWatch change must announce the hint exactly once.
        QSignalSpy hintChanged(&sidebar, &SidebarModel::hintChanged);
        window.fixture.state->setKeyWatch(watch);
        QCOMPARE(sidebar.statusWord(), word);
        QCOMPARE(sidebar.dotTone(), tone);
        QCOMPARE(sidebar.hint(), hint);
        QCOMPARE(hintChanged.count(), 1);
        // Pausing replaces the status word whatever the key's state.
        window.fixture.state->setIsPaused(true);
        QCOMPARE(sidebar.statusWord(), QStringLiteral("Paused"));
    }

    // "Ready" only where a take can work: what the provider lacks wins over how far the key
    // reaches, on the tray's line, the sidebar's card and Home alike; a key not watched at all
    // still comes first (no take can even start).
    void readyOnlyWhereATakeCanWork_data()
    {
        QTest::addColumn<KeyWatch>("watch");
        QTest::addColumn<ProviderReadiness::Need>("need");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("eyebrow");
        using Need = ProviderReadiness::Need;
        const QString cannot = QStringLiteral("Can't transcribe");
        const QString cannotYet = QStringLiteral("CAN'T TRANSCRIBE YET");
        const QString readyEyebrow = QStringLiteral("READY WHEN YOU ARE");
        const struct {
            const char *name;
            Need need;
            QString detail; // empty: ready
        } states[] = {
            {"ready", Need::nothing, {}},
            {"no key", Need::key, QStringLiteral("no Deepgram key in the keyring")},
            {"keyring locked", Need::keyringLocked, QStringLiteral("the keyring is locked")},
            {"no on-device engine", Need::onDeviceEngine, QStringLiteral("this build has no on-device engine")},
            {"no on-device model", Need::onDeviceModel, QStringLiteral("no on-device model")},
        };
        // Each provider need yields two rows, one watched everywhere and one in X11 windows only.
        // The need decides the text in both, and only the ready line names the narrower reach. For
        // example, "keyring locked" gives "Can't transcribe · the keyring is locked" in both
        // scopes.
        for (const auto &state : states) {
            // An empty detail marks the only ready state.
            const bool ready = state.detail.isEmpty();
            QTest::addRow("everywhere, %s", state.name)
                << KeyWatch::everywhere << state.need
                << (ready ? QStringLiteral("Ready · hold left Alt") : cannot + QStringLiteral(" · ") + state.detail)
                << (ready ? QStringLiteral("Ready") : cannot) << (ready ? readyEyebrow : cannotYet);
            QTest::addRow("X11 windows only, %s", state.name)
                << KeyWatch::x11WindowsOnly << state.need
                << (ready ? QStringLiteral("Ready in X11 windows · hold left Alt")
                          : cannot + QStringLiteral(" · ") + state.detail)
                << (ready ? QStringLiteral("Ready") : cannot) << (ready ? readyEyebrow : cannotYet);
        }
        // With the key not watched at all, the key message wins, even though the provider also
        // lacks a key.
        QTest::newRow("not watched, no key") << KeyWatch::needsInputMonitoring << Need::key
                                             << "Key not watched · allow Input Monitoring" << "Key not watched"
                                             << "NOT WATCHING THE KEY";
    }

    void readyOnlyWhereATakeCanWork()
    {
        QFETCH(KeyWatch, watch);
        QFETCH(ProviderReadiness::Need, need);
        QFETCH(QString, line);
        QFETCH(QString, word);
        QFETCH(QString, eyebrow);
        Opened window;
        AppState &state = *window.fixture.state;
        HomePageModel home;
        home.setAppState(&state);
        ProviderReadiness readiness;
        readiness.need = need;
        // On-device needs are paired with the local whisper provider, and every other need with
        // Deepgram.
        readiness.provider = need == ProviderReadiness::Need::onDeviceEngine
                || need == ProviderReadiness::Need::onDeviceModel
            ? STTProvider::whisperLocal
            : STTProvider::deepgram;
        state.setProviderReadiness(readiness);
        state.setKeyWatch(watch);
        // The same state is read through three separate consumers: the caption's status line, the
        // sidebar's word and Home's eyebrow.
        QCOMPARE(captionsLiveCaption(state).statusLine, line);
        QCOMPARE(window.shell->sidebar()->statusWord(), word);
        QCOMPARE(home.eyebrow(), eyebrow);
        // Where the provider's need decides the card, the sidebar hint is the readiness's short
        // hint. The ready case and the not-watched row are skipped.
        if (need != ProviderReadiness::Need::nothing && watch != KeyWatch::needsInputMonitoring)
            QCOMPARE(window.shell->sidebar()->hint(), readiness.shortHint());
    }

    void hint()
    {
        Opened window;
        SidebarModel &sidebar = *window.shell->sidebar();
        // The default is hold-to-talk on left Alt.
        QCOMPARE(sidebar.hint(), QStringLiteral("Hold left Alt to dictate"));
        QSignalSpy changed(&sidebar, &SidebarModel::hintChanged);
        window.fixture.state->preferences().setTriggerMode(TriggerMode::tapToggle);
        window.fixture.state->setTriggerKeyOption(TriggerKeyOption::fn);
        QCOMPARE(sidebar.hint(), QStringLiteral("Tap Fn to dictate"));
        // Each of the two settings changes the hint, so it is announced twice.
        QCOMPARE(changed.count(), 2);
        window.fixture.state->preferences().setTriggerMode(TriggerMode::holdToTalk);
        window.fixture.state->setTriggerKeyOption(TriggerKeyOption::custom);
        // With a custom key whose code is 0, the hint falls back to "your key".
        window.fixture.state->setCustomTriggerKeyCode(0);
        QCOMPARE(sidebar.hint(), QStringLiteral("Hold your key to dictate"));
    }

    void accountName_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("name");
        QTest::newRow("address") << std::optional<QString>(QStringLiteral("ada@example.com")) << "ada";
        QTest::newRow("leading at sign") << std::optional<QString>(QStringLiteral("@@ada@example.com")) << "ada";
        QTest::newRow("at signs only") << std::optional<QString>(QStringLiteral("@@")) << "@@";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "";
        QTest::newRow("none") << std::optional<QString>() << "Not signed in";
    }

    void accountName()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, name);
        QCOMPARE(SidebarModel::accountNameFor(email), name);
    }

    void accountRow()
    {
        Opened signedIn;
        QVERIFY(signedIn.open());
        const SidebarModel &sidebar = *signedIn.shell->sidebar();
        // The name is the part of the fixture's stored address before the at sign.
        QCOMPARE(sidebar.accountName(), QStringLiteral("ada.lovelace"));
        QVERIFY(sidebar.signedIn());
        QCOMPARE(sidebar.accountAccessibleName(), QStringLiteral("ada.lovelace, Signed in. Opens Account"));

        // Options braced as signedIn, allGranted and an e-mail of nullopt give a session stored
        // without an address.
        Opened noAddress({true, true, std::nullopt});
        QVERIFY(noAddress.open());
        // Signed in all the same: never "Not signed in" beside a signed-in session.
        QCOMPARE(noAddress.shell->sidebar()->accountName(), QStringLiteral("Signed in"));
        QCOMPARE(noAddress.shell->sidebar()->accountAccessibleName(), QStringLiteral("Signed in. Opens Account"));
        QVERIFY(noAddress.shell->sidebar()->signedIn());

        Opened signedOut({false, true});
        QVERIFY(signedOut.open());
        // Signed out, the accessible name still says where the row leads.
        QCOMPARE(signedOut.shell->sidebar()->accountAccessibleName(), QStringLiteral("Not signed in. Opens Account"));
        QVERIFY(!signedOut.shell->sidebar()->signedIn());
    }

    // A sign-in the keyring refused to save works until quit, and the account row and page say so.
    void aSessionTheKeyringRefusedIsShownWhereTheAccountIs()
    {
        // A real auth client talks over HTTP to a local fake server that knows one user and
        // password.
        HttpClient http;
        FakeAuthServer server;
        QVERIFY(server.listen());
        server.addUser(QStringLiteral("ada@example.com"), QStringLiteral("password1"));
        MainWindowFixture::Options options{false, true};
        options.prepare = [&](AppStateFixture &app) {
            // The refusing store wraps the fixture's keychain. prepare runs before make(), so the
            // state is built over the wrapper.
            app.keychain = std::make_shared<RefusingKeychainStore>(app.keychain);
            // Each auth client the state asks for is a SupabaseAuthClient on this test's
            // HttpClient, captured by reference. Because http is declared before opened, it
            // outlives the state.
            app.authClients = [&http](const SupabaseConfig &config) {
                return std::make_shared<SupabaseAuthClient>(config, http);
            };
            // The fake server's URL and key replace the fixture's default sign-in service.
            app.preferences.setSupabaseURL(server.config().projectURL);
            app.preferences.setSupabasePublishableKey(server.config().publishableKey);
        };
        Opened opened(options);
        QVERIFY(opened.open());
        AccountController account;
        account.setShell(opened.shell.get());
        const SidebarModel &sidebar = *opened.shell->sidebar();
        QSignalSpy rowChanged(&account, &AccountController::changed);

        std::optional<bool> signedIn;
        opened.fixture.state->auth().signIn(QStringLiteral("ada@example.com"), QStringLiteral("password1"),
                                           [&](Result<Success, SupabaseAuthError> result) {
                                               signedIn = result.hasValue();
                                           });
        // The sign-in goes over the network, so the callback is waited for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 10000);
        QVERIFY(*signedIn);
        // The sign-in succeeded, but the session was not saved.
        QVERIFY(!opened.fixture.state->auth().isSessionSaved());
        QCOMPARE(sidebar.accountStatus(), QStringLiteral("Signed in until quit"));
        QCOMPARE(sidebar.accountAccessibleName(), QStringLiteral("ada, Signed in until quit. Opens Account"));
        QCOMPARE(account.title(), QStringLiteral("ada@example.com"));
        QCOMPARE(account.description(), AccountController::unsavedSessionNote());
        // The account controller announced at least one change during the sign-in.
        QVERIFY(!rowChanged.isEmpty());

        // Signing out forgets it; nothing unsaved is left to say.
        opened.fixture.state->auth().signOut({});
        // Right after signOut, the unsaved status is gone from the row and the page description is
        // the signed-out text.
        QCOMPARE(sidebar.accountStatus(), QString());
        QCOMPARE(account.description(), QStringLiteral("Sign in to use your Murvane account."));
    }
};

QTEST_GUILESS_MAIN(MainWindowShellTest)
#include "MainWindowShellTest.moc"
