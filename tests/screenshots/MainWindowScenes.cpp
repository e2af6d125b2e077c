/*
 * Builds the screenshot scenes of the main window and the tray menu from a table of samples, each
 * a set of switches over a throwaway app: signed in or out, permissions granted or not, a sidebar
 * section, data files, prepared history and an action once the window is up. mainWindowScenes
 * turns each sample into a Scene whose render function builds a SampleApp (temporary home, fixed
 * permissions and desktop theme, a keychain holding a sample session), applies the sample in a
 * fixed order, opens the window through MainWindowController, waits for it to settle, grabs it and
 * closes it. Three scenes bypass the table: the permissions screen on its own and the tray menu
 * with and without missing keys. Timing rests on nested event loops with fixed waits.
 */
#include "MainWindowScenes.h"

#include "App/AppState.h"
#include "App/PermissionsManager.h"
#include "Auth/AuthTokens.h"
#include "MainWindow/DictionaryPageModel.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowShell.h"
#include "Network/HttpClient.h"
#include "Platform/PermissionChecking.h"
#include "Platform/SystemAppearance.h"
#include "Settings/Preferences.h"
#include "Support/KeychainStore.h"
#include "Tray/TrayShell.h"
#include "Update/CheckForUpdatesViewModel.h"
#include "Update/Updater.h"
#include "testlib/AppStateFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace murvane::screenshots {

namespace {

// All granted or all denied; granted keys may reach X11 windows only (a Wayland session's XWayland).
class FixedPermissions final : public PermissionChecking {
public:
    // x11WindowsOnly only narrows the scope; whether anything is granted comes from the first
    // argument alone.
    explicit FixedPermissions(bool granted, bool x11WindowsOnly = false)
        : m_status(granted ? PermissionStatus::granted : PermissionStatus::denied)
        , m_scope(x11WindowsOnly ? PermissionScope::x11WindowsOnly : PermissionScope::everywhere)
    {
    }
    // All three statuses answer the same value, so a sample shows either everything granted or
    // everything missing, never a mix.
    PermissionStatus microphoneStatus() override { return m_status; }
    PermissionStatus accessibilityStatus() override { return m_status; }
    PermissionStatus inputMonitoringStatus() override { return m_status; }
    PermissionScope accessibilityScope() override { return m_scope; }
    PermissionScope inputMonitoringScope() override { return m_scope; }

private:
    PermissionStatus m_status;
    PermissionScope m_scope;
};

class FixedDesktop final : public SystemAppearance {
public:
    // The dark preference is set once here; nothing in this file changes it, so the window's theme
    // follows the palette the scene was rendered with.
    explicit FixedDesktop(bool dark) { setPrefersDark(dark); }
};

// A keychain that holds the sample session, and can hold back its answer (the loading screen).
class SampleKeychain final : public KeychainStore {
public:
    // Writes pass straight to the in-memory store without taking the mutex, so storing the sample
    // session is never held back.
    Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) override
    {
        return m_store.set(data, service, account);
    }
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override
    {
        // Blocks while hold(true) is in force; the predicate guards against spurious wake-ups and
        // lets a call made after hold(false) through at once.
        std::unique_lock lock(m_mutex);
        m_open.wait(lock, [this] { return !m_held; });
        // With lock() called, only the session account fails, as Locked; reads of any other
        // account still reach the store.
        if (m_locked && account == KeychainAccounts::qorCloudSession)
            return Failure{KeychainError{KeychainError::Locked, QStringLiteral("sample: locked")}};
        // The mutex is released before the store is read, so hold and lock never wait behind a
        // read.
        lock.unlock();
        return m_store.get(service, account);
    }
    // The session in a keyring that stays locked (its prompt dismissed).
    void lock()
    {
        // Affects reads made after it; renderWindow calls it before the controller opens the
        // window, so the first session read already fails.
        std::lock_guard lock(m_mutex);
        m_locked = true;
    }
    Status<KeychainError> remove(const QString &service, const QString &account) override
    {
        return m_store.remove(service, account);
    }
    // renderWindow releases the hold on both of its return paths, so no read is left waiting when
    // the sample app is destroyed.
    void hold(bool held)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = held;
        }
        // Notified after the guard is released, so a woken reader can take the mutex at once.
        m_open.notify_all();
    }

private:
    InMemoryKeychainStore m_store;
    std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_held = false;
    bool m_locked = false;
};

// One scene's recipe. Entries in samples fill the first seven fields by position (name, signedIn,
// granted, section, account, loading, recording) and the rest by designator, which must follow
// declaration order; reordering these fields silently changes what the positional entries mean.
struct Sample {
    const char *name;
    bool signedIn = true;
    bool granted = true;
    SidebarSection section = SidebarSection::home;
    bool account = false;
    // Holds back the keychain's reads so the window stays on its loading screen; renderWindow then
    // does not wait for the route to leave loading.
    bool loading = false;
    // Set on the state before prepare runs, so a prepare hook can still replace it.
    bool recording = false;
    // Writes the sample's data files before the state reads them.
    void (*data)(test::AppStateFixture &) = nullptr;
    // The dictionary page's tab to show, and whether its first card was just removed.
    std::optional<DictionaryTab> dictionaryTab = std::nullopt;
    // Used only with dictionaryTab: the card at index 0 is removed after the tab is set.
    bool removeFirst = false;
    // The settings group scrolled to the top.
    const char *group = nullptr;
    // A control clicked (a menu shown open, an explanation or a confirmation asked for).
    const char *openMenu = nullptr;
    // Sample history before the window opens, and what the user does once it shows.
    void (*prepare)(AppState &state, QDateTime &clock) = nullptr;
    // Called once the window is drawn plus a further 100 ms, and before the 400 ms settle wait, so
    // what it changes has time to render.
    void (*act)(QQuickWindow &window) = nullptr;
    // The key permissions granted in X11 windows only, and the key watched that far (Wayland).
    bool x11WindowsOnly = false;
    // Applied to the state before anything else in renderWindow.
    KeyWatch keyWatch = KeyWatch::everywhere;
    // With permissions missing: past the first-run screen, as after "I'll finish later".
    bool finishedLater = false;
    // The stored session in a locked keyring.
    bool sessionLocked = false;
};

// Seeds the five dictionary files with entries for every tab, including edge cases: a correction
// with an empty replacement, a review event with no app name and one with an empty original.
void writeDictionary(test::AppStateFixture &app)
{
    app.writeFile("manual-hints.json", R"(["Ravindel", "Glimmerloft", "Okonkwo", "Siobhán", "Kubernetes"])");
    app.writeFile("learned-vocabulary.json", R"(["PostgreSQL", "Anneliese", "Thessaloniki"])");
    app.writeFile("corrections.json", R"({"scalpel": "Scalper", "jason": "JSON", "post gress": "Postgres",
        "rav in del": "Ravindel", "you are ell": "URL", "um": ""})");
    app.writeFile("snippets.json", R"({"my address": "221B Baker Street, London NW1 6XE",
        "sign off": "Best regards, Ada Lovelace", "my email": "ada.lovelace@example.com"})");
    app.writeFile("correction-events.json", R"([
        {"id": "2F1A8E8C-5D0B-4C4E-9E53-0C6A3A2B7F01", "original": "kubernetis", "corrected": "Kubernetes",
         "appName": "Visual Studio Code", "createdAt": "2026-03-01T09:12:00Z", "status": "pending"},
        {"id": "2F1A8E8C-5D0B-4C4E-9E53-0C6A3A2B7F02", "original": "thank you so much", "corrected": "thanks a lot",
         "appName": "Slack", "createdAt": "2026-03-01T09:10:00Z", "status": "pending"},
        {"id": "2F1A8E8C-5D0B-4C4E-9E53-0C6A3A2B7F03", "original": "grey", "corrected": "gray",
         "createdAt": "2026-03-01T09:05:00Z", "status": "pending"},
        {"id": "2F1A8E8C-5D0B-4C4E-9E53-0C6A3A2B7F04", "original": "", "corrected": "Kind regards",
         "appName": "Thunderbird", "createdAt": "2026-03-01T09:01:00Z", "status": "pending"}])");
}

// The clean-up level off: the Words tab says its words are not used.
void cleanupOff(test::AppStateFixture &app)
{
    // Runs before the state is made, so the preference is already in place when the state first
    // reads it.
    app.preferences.setCleanupLevel(CleanupLevel::off);
}

// A month of dictations, a few a day, newest last; three of them today.
void paused(AppState &state, QDateTime &)
{
    // Prepare hooks get the state and the fixture's clock; this one ignores the clock.
    state.setIsPaused(true);
}

void failedTake(AppState &state, QDateTime &)
{
    // An error state carrying a long, two-sentence message.
    state.setState(DictationState::error(QStringLiteral(
        "No sound was recorded. Check in your sound settings that the input device is not muted and that the right "
        "microphone is selected.")));
}

// Deepgram chosen without its key, and clean-up on with no key for its engine.
ProviderReadiness keysMissing()
{
    // Shared by home-key-missing, settings-cleanup-key-missing and the tray-menu-key-missing
    // scene, so all three show the same readiness.
    ProviderReadiness readiness;
    readiness.need = ProviderReadiness::Need::key;
    readiness.provider = STTProvider::deepgram;
    readiness.cleanupKeyMissing = true;
    return readiness;
}

void keyMissing(AppState &state, QDateTime &)
{
    state.setProviderReadiness(keysMissing());
}

// The clock is the fixture's now: it is set before each append so the entry is made at that
// moment, and set back to the real now at the end so later reads see the present.
void monthOfHistory(AppState &state, QDateTime &clock)
{
    static const char *const texts[] = {
        "Let's move the design review to Thursday afternoon so the whole team can join.",
        "Remind me to send the invoice to the café on Rue Cler before Friday.",
        "The quarterly numbers look strong, especially in the northern region.",
        "Pick up oat milk, coffee beans and a birthday card for Sam.",
        "Thanks for the quick turnaround, the new build fixes the crash on launch.",
        "Draft a reply saying we can ship the beta next week if QA signs off.",
    };
    const QDateTime now = QDateTime::currentDateTime();
    int n = 0;
    // Walks from 29 days back to today, appending oldest first; perDay[day] is that day's count,
    // e.g. perDay[0] = 3 today and perDay[13] = 5 thirteen days back, 56 entries in all.
    for (int day = 29; day >= 0; --day) {
        static const int perDay[] = {3, 1, 2, 0, 4, 2, 1, 3, 2, 2, 0, 1, 3, 5, 2, 1, 0, 2, 3, 1, 2, 4, 1, 0, 2, 3, 1, 2, 1, 2};
        const int count = perDay[day];
        for (int i = 0; i < count; ++i, ++n) {
            // Entry i of a day falls at 8 + 3i o'clock with minute (n * 17) % 60, so even five in
            // a day end by 20:59.
            clock = QDateTime(now.date().addDays(-day), QTime(8 + 3 * i, (n * 17) % 60));
            // Today's later slots can lie ahead of now; they are pulled back to count - i minutes
            // before now, keeping their order. With now at 10:00 and three today, entries 1 and 2
            // move to 9:58 and 9:59.
            if (clock > now)
                clock = now.addSecs(-60 * (count - i));
            // Texts cycle through the six; durations run 4.0, 7.5, 11.0, 14.5, 18.0 seconds by n %
            // 5, and each entry with n % 3 == 0 also keeps a lowercase heard transcript with a
            // filler word in front.
            const QString text = QString::fromUtf8(texts[n % 6]);
            state.history().appendHistory(text, 4.0 + (n % 5) * 3.5,
                                          n % 3 == 0 ? std::optional(QStringLiteral("um, ") + text.toLower()) : std::nullopt);
        }
    }
    clock = now;
}

// Three days: today, yesterday and four days back.
void threeDays(AppState &state, QDateTime &clock)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Sets the clock for the next append; a time still ahead of now (only today's slots, only just
    // after midnight) becomes ten minutes ago instead.
    const auto at = [&](int daysBack, int hour, int minute) {
        clock = QDateTime(now.date().addDays(-daysBack), QTime(hour, minute));
        if (clock > now)
            clock = now.addSecs(-600);
    };
    at(4, 16, 20);
    state.history().appendHistory(QStringLiteral("Book the meeting room for the offsite planning session."), 5.1, std::nullopt);
    at(1, 9, 5);
    state.history().appendHistory(QStringLiteral("Coffee with Priya at the café near the station, ten thirty."), 4.2,
                                  QStringLiteral("coffee with pria at the cafe near the station ten thirty"));
    at(1, 21, 40);
    state.history().appendHistory(QStringLiteral("Ship it."), 0.3, std::nullopt);
    // Today's two entries sit in the first minutes of the day so they are in the past at almost
    // any hour the scenes run.
    at(0, 0, 1);
    state.history().appendHistory(QStringLiteral("Send Alex the slides and the updated budget before lunch; mention the "
                                                 "new vendor quote and ask whether we still need the second projector."),
                                  12.6, std::nullopt);
    at(0, 0, 2);
    state.history().appendHistory(QStringLiteral("Grab coffee beans on the way home."), 2.4, std::nullopt);
    clock = now;
}

// Today's dictations with one far longer than a row shows: eight whole lines, the rest scrolls.
void longDictation(AppState &state, QDateTime &clock)
{
    // threeDays leaves the clock at now, so the long entry is the newest.
    threeDays(state, clock);
    QStringList lines;
    // Fourteen lines, more than the eight a row shows whole.
    for (int i = 1; i <= 14; ++i)
        lines.append(QStringLiteral("Point %1 of the plan we went through on the call this morning.").arg(i));
    state.history().appendHistory(lines.join(u'\n'), 64.0, std::nullopt);
}

// Declared ahead because the action helpers below use it before its definition.
QQuickItem *itemNamed(QQuickItem *item, const QString &name);

void setSearch(QQuickWindow &window, const QString &query)
{
    // Sets the field's text directly; with no item of that name nothing happens and the scene
    // shows the unfiltered list.
    if (QQuickItem *field = itemNamed(window.contentItem(), QStringLiteral("historySearch")))
        field->setProperty("text", query);
}

void searchCoffee(QQuickWindow &window)
{
    setSearch(window, QStringLiteral("coffee"));
}

void searchNothing(QQuickWindow &window)
{
    // Padded with spaces and matching none of the threeDays texts, to show the no-results state.
    setSearch(window, QStringLiteral("  giraffe "));
}

// The last permission row's explanation asked for (Accessibility's, the longest).
void explainTheLastPermission(QQuickWindow &window)
{
    QList<QQuickItem *> buttons;
    // std::function lets the lambda call itself; the walk is depth-first with children in order
    // and skips hidden buttons, so the button clicked is the last visible one in item order.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("openSettingsButton") && item->isVisible())
            buttons.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(window.contentItem());
    // Emits the clicked signal by name rather than sending a mouse event; with no visible button
    // the page is left as it is.
    if (!buttons.isEmpty())
        QMetaObject::invokeMethod(buttons.last(), "clicked");
}

// The first row's text being changed, with its highlight.
void editFirstRow(QQuickWindow &window)
{
    // The first rowText in depth-first order is taken as the first row.
    if (QQuickItem *field = itemNamed(window.contentItem(), QStringLiteral("rowText"))) {
        // Focus comes first so the field shows its editing highlight; the cursor is then put after
        // the appended text by setting it to the text's length.
        field->forceActiveFocus();
        field->setProperty("text", field->property("text").toString() + QStringLiteral(" Also bring the adapter"));
        field->setProperty("cursorPosition", field->property("length"));
    }
}

// Each entry becomes one scene, in this order, named by its first field.
const Sample samples[] = {
    {"mainwindow-loading", true, true, SidebarSection::home, false, true},
    {"mainwindow-welcome", false},
    {"mainwindow-permissions", true, false},
    {.name = "mainwindow-permissions-xwayland", .x11WindowsOnly = true, .keyWatch = KeyWatch::x11WindowsOnly},
    {.name = "mainwindow-permission-explanation-xwayland", .act = explainTheLastPermission, .x11WindowsOnly = true,
     .keyWatch = KeyWatch::x11WindowsOnly},
    {.name = "home-xwayland", .prepare = monthOfHistory, .keyWatch = KeyWatch::x11WindowsOnly},
    {.name = "home-key-not-watched", .granted = false, .keyWatch = KeyWatch::needsInputMonitoring,
     .finishedLater = true},
    {"mainwindow-home", true, true, SidebarSection::home},
    {"mainwindow-history", true, true, SidebarSection::history, false, false, true},
    {"mainwindow-dictionary", true, true, SidebarSection::dictionary},
    {.name = "dictionary-words", .section = SidebarSection::dictionary, .data = writeDictionary,
     .dictionaryTab = DictionaryTab::words},
    {.name = "dictionary-replacements", .section = SidebarSection::dictionary, .data = writeDictionary,
     .dictionaryTab = DictionaryTab::replacements, .removeFirst = true},
    {.name = "dictionary-shortcuts", .section = SidebarSection::dictionary, .data = writeDictionary,
     .dictionaryTab = DictionaryTab::shortcuts},
    {.name = "dictionary-review", .section = SidebarSection::dictionary, .data = writeDictionary,
     .dictionaryTab = DictionaryTab::fromEdits},
    {.name = "dictionary-empty-words", .section = SidebarSection::dictionary, .data = cleanupOff,
     .dictionaryTab = DictionaryTab::words},
    {.name = "dictionary-empty-shortcuts", .section = SidebarSection::dictionary,
     .dictionaryTab = DictionaryTab::shortcuts},
    {"mainwindow-settings", true, true, SidebarSection::settings},
    {.name = "mainwindow-settings-writing", .section = SidebarSection::settings, .group = "writing"},
    {.name = "mainwindow-settings-permissions", .granted = false, .section = SidebarSection::settings,
     .group = "permissions"},
    {.name = "mainwindow-settings-general", .section = SidebarSection::settings, .group = "general"},
    {.name = "mainwindow-settings-permission-explanation", .granted = false, .section = SidebarSection::settings,
     .group = "permissions", .openMenu = "openSettingsButton"},
    {.name = "mainwindow-settings-language-menu", .section = SidebarSection::settings, .openMenu = "languageMenu"},
    {"mainwindow-account", true, true, SidebarSection::home, true},
    {.name = "mainwindow-keyring-locked", .sessionLocked = true},
    {.name = "mainwindow-account-keyring-locked", .account = true, .sessionLocked = true},
    {.name = "home-month", .prepare = monthOfHistory},
    {.name = "home-paused", .prepare = paused},
    {.name = "home-error", .prepare = failedTake},
    {.name = "home-key-missing", .prepare = keyMissing},
    {.name = "settings-cleanup-key-missing", .section = SidebarSection::settings, .group = "writing",
     .prepare = keyMissing},
    {.name = "history-three-days", .section = SidebarSection::history, .prepare = threeDays},
    {.name = "history-search", .section = SidebarSection::history, .prepare = threeDays, .act = searchCoffee},
    {.name = "history-search-nothing", .section = SidebarSection::history, .prepare = threeDays, .act = searchNothing},
    {.name = "history-editing", .section = SidebarSection::history, .prepare = threeDays, .act = editFirstRow},
    {.name = "history-long", .section = SidebarSection::history, .prepare = longDictation},
    {.name = "history-clear-all", .section = SidebarSection::history, .openMenu = "clearAllButton", .prepare = threeDays},
};

// The fixed canvas for the tray scenes; the menu is drawn at (12, 12), so anything of it past 308
// by 248 pixels is cut off.
constexpr int trayMenuWidth = 320;
constexpr int trayMenuHeight = 260;

// A nested event loop, so rendering and timers run while waiting.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool isDark(const QPalette &palette)
{
    // Lightness on the 0 to 255 scale; under 128 counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

// The central state over a temporary home with the sample account in its keychain.
struct SampleApp {
    // Members are built in declaration order: keychain, then the fixture on it, then the desktop.
    // The body then writes files and the session before make() so the state reads them as it is
    // created.
    explicit SampleApp(const QPalette &palette, bool signedIn, bool granted,
                       void (*data)(test::AppStateFixture &) = nullptr, bool x11WindowsOnly = false)
        : desktop(isDark(palette))
    {
        // Sample data files are written before the state exists.
        if (data)
            data(fixture);
        // Signed out is the welcome card, which only a build that can sign in shows.
        if (!signedIn) {
            // A service URL and key make this a build that can sign in; with no session stored the
            // window opens on the welcome card.
            fixture.preferences.setSupabaseURL(QStringLiteral("http://127.0.0.1:9"));
            fixture.preferences.setSupabasePublishableKey(QStringLiteral("sample-key"));
        }
        if (signedIn) {
            AuthTokens tokens;
            tokens.accessToken = QStringLiteral("sample.token.value");
            // Expires an hour from now, so the session is still valid while the scene renders.
            tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
            tokens.userID = QStringLiteral("sample-user");
            tokens.email = QStringLiteral("ada.lovelace@example.com");
            (void)keychain->set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession);
        }
        // The state is made only now, after the data files and the session are in place.
        state = &fixture.make();
        // All three permission statuses come from the one FixedPermissions.
        permissions =
            std::make_unique<PermissionsManager>(std::make_shared<FixedPermissions>(granted, x11WindowsOnly), nullptr);
    }

    // Declared before fixture, which is constructed from it.
    std::shared_ptr<SampleKeychain> keychain = std::make_shared<SampleKeychain>();
    test::AppStateFixture fixture{keychain};
    FixedDesktop desktop;
    AppState *state = nullptr;
    std::unique_ptr<PermissionsManager> permissions;
    MainWindowRouter router;
    // Declared last, so it is destroyed first among the members, before the state and router the
    // window used.
    QQmlEngine engine;
};

// The scene's items hang together by their visual parents, not their object parents.
QQuickItem *itemNamed(QQuickItem *item, const QString &name)
{
    // Depth-first, the item itself before its children; the first match in that order wins, and
    // nullptr means no item has the name.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// Brings a group of the settings page to the top, as far as the page scrolls.
void scrollSettingsTo(QQuickWindow &window, const QString &group)
{
    auto *scroll = itemNamed(window.contentItem(), QStringLiteral("settingsScroll"));
    auto *title = itemNamed(window.contentItem(), QStringLiteral("section_") + group);
    if (!scroll || !title)
        return;
    auto *content = scroll->property("contentItem").value<QQuickItem *>();
    // end is the largest contentY: content 2000 high in a view 700 high gives 1300. A title at
    // 1500 is clamped to 1300, one at 200 scrolls to 200, and content shorter than the view gives
    // a negative end, clamped to 0.
    const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
    scroll->setProperty("contentY", std::max(0.0, std::min(title->mapToItem(content, QPointF()).y(), end)));
    // Lets the scroll reach a frame before the grab.
    wait(100);
}

QImage renderWindow(const Sample &sample, const QPalette &palette)
{
    SampleApp app(palette, sample.signedIn, sample.granted, sample.data, sample.x11WindowsOnly);
    // Everything the window reads as it opens (key watch, dictation state, prepared history,
    // keychain hold and lock) is applied before the controller exists.
    app.state->setKeyWatch(sample.keyWatch);
    if (sample.recording)
        app.state->setState(DictationState::recording());
    if (sample.prepare)
        sample.prepare(*app.state, app.fixture.now);
    app.keychain->hold(sample.loading);
    if (sample.sessionLocked)
        app.keychain->lock();
    // The engine factory hands back the sample app's engine, so the window's QML lives in the
    // engine torn down with the app.
    MainWindowController controller([&app]() -> QQmlEngine & { return app.engine; }, *app.state, *app.permissions, app.router, &app.desktop);
    controller.openMainWindow(sample.section);
    QQuickWindow *window = controller.window();
    // The hold is released before this early return too, so a held read is not left waiting.
    if (!window) {
        app.keychain->hold(false);
        return {};
    }
    QElapsedTimer clock;
    clock.start();
    // Waits up to 15 seconds for the window to be exposed and drawn and, unless the sample wants
    // the loading screen, for the route to leave loading, which needs the keychain read to finish.
    // Past the limit it goes on and grabs whatever shows.
    while ((!window->isExposed() || !controller.isDrawn() || (!sample.loading && controller.shell()->route() == FirstRunRoute::loading))
           && clock.elapsed() < 15000)
        wait(10);
    if (sample.account)
        controller.shell()->showAccount();
    // The settings page with permissions missing: past the first-run screen, as after "I'll finish later".
    if ((sample.section == SidebarSection::settings || sample.finishedLater)
        && controller.shell()->route() == FirstRunRoute::permissions) {
        // Moves the window past the first-run screen; the section is selected again afterwards so
        // the sample's section is the one shown.
        controller.shell()->finishFirstRun();
        app.router.setSelection(sample.section);
    }
    if (sample.dictionaryTab) {
        // A short wait for the page to be built before looking it up; a missing page or model
        // leaves the default tab.
        wait(50);
        const QObject *page = itemNamed(window->contentItem(), QStringLiteral("dictionaryPage"));
        if (auto *dictionary = page ? page->property("dictionary").value<DictionaryPageModel *>() : nullptr) {
            dictionary->setTab(*sample.dictionaryTab);
            if (sample.removeFirst)
                dictionary->remove(0);
        }
    }
    if (sample.act) {
        // 100 ms for the pages to settle before the action.
        wait(100);
        sample.act(*window);
    }
    wait(400); // the pages settle, the blinking dot shows on
    // Scrolling comes after the settle wait, so the content height is measured on the laid-out
    // page.
    if (sample.group)
        scrollSettingsTo(*window, QString::fromUtf8(sample.group));
    if (sample.openMenu) {
        // Emits clicked on the named control, then waits 400 ms for what it opens to show.
        if (QQuickItem *select = itemNamed(window->contentItem(), QString::fromUtf8(sample.openMenu)))
            QMetaObject::invokeMethod(select, "clicked");
        wait(400);
    }
    // Grabbed before closing; releasing the hold then lets any read still waiting return before
    // the window and the app go away.
    const QImage image = window->grabWindow();
    app.keychain->hold(false);
    controller.closeMainWindow();
    // 50 ms so the close is processed before the sample app is destroyed.
    wait(50);
    return image;
}

// The permissions screen once all three are granted: the screen itself, as the window moves on
// from it as soon as a poll sees the last grant.
QImage renderPermissionsGranted(const QPalette &palette)
{
    SampleApp app(palette, true, true);
    // Built directly, with no controller, so nothing moves the window off the permissions screen
    // when the poll sees every grant.
    MainWindowShell shell(*app.state, *app.permissions, app.router, &app.desktop);
    QQuickWindow window;
    window.resize(MainWindowShell::defaultWidth, MainWindowShell::defaultHeight);
    QQmlComponent component(&app.engine);
    // The screen's shell property is given at creation; the Binding keeps the global theme's dark
    // flag in step with shell.dark.
    component.setData("import QtQuick\nimport Murvane\nPermissionsScreen {\n"
                      "    Binding { target: MRVTheme; property: \"dark\"; value: shell.dark }\n}\n",
                      QUrl(QStringLiteral("qrc:/screenshots/PermissionsGranted.qml")));
    // The unique_ptr owns the item; setParentItem below only makes the window's content its visual
    // parent.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&shell)}})));
    if (!root)
        return {};
    root->setParentItem(window.contentItem());
    // Sized by hand, as the item is only parented to the content item and nothing anchors it.
    root->setSize(window.size());
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!window.isExposed() && clock.elapsed() < 5000)
        wait(10);
    wait(300);
    const QImage image = window.grabWindow();
    // The item goes before the window it is drawn in, while the shell it binds to still exists.
    root.reset();
    return image;
}

QImage renderTrayMenu(const QPalette &palette, bool keyMissing)
{
    SampleApp app(palette, true, true);
    if (keyMissing)
        app.state->setProviderReadiness(keysMissing());
    HttpClient http;
    // The feed host is under the reserved .invalid domain, which never resolves, with version 1.0,
    // so no update can be fetched.
    Updater updater(http, QStringLiteral("https://updates.invalid/feed.json"), QStringLiteral("1.0"));
    updater.start();
    CheckForUpdatesViewModel updates(updater);
    TrayShell tray(*app.state, updater, updates);
    QMenu &menu = tray.menu();
    // The scene's palette is set on the menu itself; polishing and adjustSize settle its style and
    // size before grab draws it without showing it.
    menu.setPalette(palette);
    menu.ensurePolished();
    menu.adjustSize();
    const QImage drawn = menu.grab().toImage();
    // On a patch of desktop of a fixed size, since the menu's own size follows the style's fonts.
    QImage image(QSize(trayMenuWidth, trayMenuHeight), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    // Offset 12 pixels into a canvas filled with the palette's window colour.
    painter.drawImage(QPoint(12, 12), drawn);
    painter.end();
    return image;
}

} // namespace

QList<Scene> mainWindowScenes()
{
    QList<Scene> scenes;
    // The lambdas keep a reference into samples, an array with static storage, so they stay valid
    // after this returns.
    for (const Sample &sample : samples) {
        scenes.append({QString::fromUtf8(sample.name), QSize(MainWindowShell::defaultWidth, MainWindowShell::defaultHeight),
                       [&sample](const QPalette &palette) { return renderWindow(sample, palette); }});
    }
    // Not in the table: this scene renders the screen on its own rather than through the
    // controller.
    scenes.append({QStringLiteral("mainwindow-permissions-granted"),
                   QSize(MainWindowShell::defaultWidth, MainWindowShell::defaultHeight),
                   [](const QPalette &palette) { return renderPermissionsGranted(palette); }});
    scenes.append({QStringLiteral("tray-menu"), QSize(trayMenuWidth, trayMenuHeight),
                   [](const QPalette &palette) { return renderTrayMenu(palette, false); }});
    scenes.append({QStringLiteral("tray-menu-key-missing"), QSize(trayMenuWidth, trayMenuHeight),
                   [](const QPalette &palette) { return renderTrayMenu(palette, true); }});
    return scenes;
}

} // namespace murvane::screenshots
