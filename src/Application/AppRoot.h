#pragma once
// The composition root: builds everything, UI included, in one order (the settings, the data
// files and their stores, the keychain, the HTTP client, the user's lists and the central state,
// the platform backends and the services over them, the dictation session, the updater, then the
// QML engine, the overlay, the tray and the main window), owns it, and hands out references.
// Nothing else builds a service or reaches a global. start() starts what runs.

#include "App/DictationCoordinator.h"
#include "App/ProviderFactory.h"
#include "Application/PlatformBackends.h"
#include "Auth/GoogleNativeAuth.h"
#include "Overlay/OverlayController.h"
#include "Support/DataFiles.h"
#include "Support/QuitGate.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

#include <memory>

class QQmlEngine;

namespace murvane {

class AccessTokenSource;
class AppState;
class AudioInputDevices;
class AudioRecorder;
class AuthSession;
class BrowserSignIn;
class CheckForUpdatesViewModel;
class CleanupQuotaGate;
class CorrectionsStore;
class DesktopCompositing;
class EngineCache;
class HistoryStore;
class HotkeyMonitor;
class HttpClient;
class JsonSettingsStore;
class LaunchAtLoginToggle;
class MainActorStallProbe;
class MainWindowController;
class MainWindowRouter;
class PasteContinuity;
class PasteContinuityObservers;
class PasteboardWriting;
class PermissionsManager;
class Preferences;
class KeyringWatching;
class ProviderReadinessWatch;
class SettingsServices;
class SettingsStore;
class SoundPlayer;
class SystemAppearance;
class TextPaster;
class TrayShell;
class UserLists;
class Updater;
class WebAuthSession;
class WhisperModelManager;
struct Keychain;

class AppRoot final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppRoot)

public:
    struct Options {
        bool autostart = false;  // started at login: by the login item, or restored by the session manager
        QString updateFeedUrl;   // empty: updates cannot be checked
        bool withShell = true;   // the tray icon and its menu
        // A Wayland session: its compositor decides which window gets the keyboard, and some
        // (weston, sway) hand it to every window that shows, whatever the window asks.
        bool compositorFocusesNewWindows = false;
        // Where the hosted providers are reached, and the waits of a take; tests shorten them
        // and point every provider at loopback servers.
        ProviderEndpoints providerEndpoints = ProviderEndpoints::defaults();
        // How long a take waits for the keyring holding its key to be unlocked.
        std::chrono::milliseconds keyringUnlockWait = ProviderServices{}.unlockWait;
        DictationCoordinator::Timings dictationTimings;
        OverlayController::HideDelays overlayHideDelays;
        // Google's sign-in endpoints and the app's client id there.
        GoogleOAuthClient google = GoogleOAuthClient::builtIn();
        // The process's quit, which paste chords must not outlast; none: not watched.
        QuitGate *quitGate = nullptr;
    };

    AppRoot(const PlatformBackends &platform, Options options, QObject *parent = nullptr);
    ~AppRoot() override;

    // Main thread, once: logs the start, starts watching the rule files, activates the dictation
    // session, starts the updater, keeps the autostart entry in step with the setting, opens the
    // keyring off the main thread and shows the tray.
    void start();

    // How long each part of quitting may take, from the moment it begins.
    struct QuitTimes {
        // A paste in flight putting the user's clipboard back, then the clipboard handed on.
        static constexpr std::chrono::milliseconds handOver{1000};
        // Writes still under way (the settings and history files, a sign-in's keychain writes)
        // may run until this; then the keyring closes.
        static constexpr std::chrono::milliseconds writes{1150};
        // The app's workers after the teardown; then the process ends regardless.
        static constexpr std::chrono::milliseconds workers{1450};
    };
    // The first part of quitting, while everything still runs and the event loop turns: no take
    // starts any more and the one under way is dropped, the network stops (requests in flight
    // end at once), a paste in flight puts the user's clipboard back, and the clipboard is handed
    // on; then the files still being written are waited for (until QuitTimes::writes). `done`
    // runs on this thread when that is over. Once.
    void prepareToQuit(std::function<void()> done);
    // The display is gone: of the quit, only what needs none, without turning the event loop: the
    // stores' last tries and the writes still queued, until QuitTimes::writes.
    void endWithoutDisplay();
    // In the main thread's place when the display is gone and the main thread is held up (any
    // other thread): the take under way said dropped, and every store's last try (an edit left open
    // in History included), none waiting on the main thread; the files still being written at
    // `deadline`.
    QStringList endWithoutMainThread(QDeadlineTimer deadline);
    // When quitting began (not yet: an invalid timer).
    const QElapsedTimer &quitStarted() const { return m_quitStarted; }

    const Options &options() const { return m_options; }
    SettingsStore &settingsStore() const;
    Preferences &preferences() const { return *m_preferences; }
    const DataFiles &dataFiles() const { return m_dataFiles; }
    bool hasSupportFolder() const { return m_hasSupportFolder; }
    Keychain &keychain() const { return *m_keychain; }
    HttpClient &httpClient() const { return *m_http; }
    LaunchAtLoginToggle &launchAtLogin() const { return *m_launchAtLogin; }
    HistoryStore &historyStore() const;
    const std::shared_ptr<CleanupQuotaGate> &cleanupQuotaGate() const { return m_cleanupQuotaGate; }
    AuthSession &authSession() const { return *m_auth; }
    // What the cloud clients ask for a valid token (the signed-in session).
    std::shared_ptr<AccessTokenSource> accessTokens() const;
    // The central state: the take's state, the pause switch, the caption, the user's lists.
    AppState &appState() const { return *m_appState; }
    PermissionsManager &permissions() const { return *m_permissions; }
    MainWindowRouter &mainRouter() const { return *m_mainRouter; }
    // Whether the on-device model was present at launch.
    const WhisperModelManager &whisperModels() const { return *m_whisperModels; }
    // The compiled rules each take applies, reloaded when their files change.
    CorrectionsStore &replacements() const { return *m_replacements; }
    CorrectionsStore &shortcuts() const { return *m_shortcuts; }
    // The browser step of the sign-ins: a callback URL arriving from outside goes to its
    // handleCallback().
    WebAuthSession &webAuthSession() const { return *m_webAuthSession; }
    BrowserSignIn &browserSignIn() const { return *m_browserSignIn; }
    HotkeyMonitor &hotkeyMonitor() const { return *m_hotkeyMonitor; }
    AudioInputDevices &audioInputDevices() const { return *m_audioInputDevices; }
    AudioRecorder &recorder() const { return *m_recorder; }
    SoundPlayer &soundPlayer() const { return *m_soundPlayer; }
    TextPaster &textPaster() const { return *m_textPaster; }
    PasteContinuity &pasteContinuity() const { return *m_pasteContinuity; }
    const std::shared_ptr<EngineCache> &engineCache() const { return m_engineCache; }
    MainActorStallProbe &stallProbe() const { return *m_stallProbe; }
    // One take from the key press to the paste.
    DictationCoordinator &dictation() const { return *m_dictation; }
    ProviderReadinessWatch &providerReadiness() const { return *m_providerReadiness; }
    Updater &updater() const { return *m_updater; }
    CheckForUpdatesViewModel &checkForUpdates() const { return *m_checkForUpdates; }
    // The desktop's dark preference and Reduce Motion, which the main window applies to the theme.
    SystemAppearance &systemAppearance() const { return *m_systemAppearance; }
    // The one engine the overlay and the main window make their views in; made when the first of
    // them needs it, so an app that only waits in the tray runs no QML.
    QQmlEngine &qmlEngine();
    OverlayController &overlay() const { return *m_overlay; }
    // The tray icon and its menu; none when the root was built without a shell.
    TrayShell *shell() const { return m_shell.get(); }
    MainWindowController &mainWindow() const { return *m_mainWindow; }

signals:
    // The keyring answered (off the main thread; delivered here): whether it can be used.
    void keyringOpened(bool available);

private:
    void registerLoginItem();
    void openKeyring();
    void stopServices();
    void flushFiles();
    QDeadlineTimer quitDeadline(std::chrono::milliseconds sinceQuitStarted) const;

    const Options m_options;
    bool m_hasSupportFolder = false;
    bool m_started = false;
    QElapsedTimer m_quitStarted;
    DataFiles m_dataFiles;

    // In the order they are built; each may hold references to those above it, and they go in
    // the reverse order.
    std::unique_ptr<JsonSettingsStore> m_settingsStore;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<Keychain> m_keychain;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    std::unique_ptr<UserLists> m_lists;
    std::shared_ptr<CleanupQuotaGate> m_cleanupQuotaGate;
    std::shared_ptr<AuthSession> m_auth;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<PermissionsManager> m_permissions;
    std::unique_ptr<MainWindowRouter> m_mainRouter;
    std::unique_ptr<WhisperModelManager> m_whisperModels;
    std::unique_ptr<CorrectionsStore> m_replacements;
    std::unique_ptr<CorrectionsStore> m_shortcuts;
    std::unique_ptr<WebAuthSession> m_webAuthSession;
    std::unique_ptr<BrowserSignIn> m_browserSignIn;
    std::unique_ptr<HotkeyMonitor> m_hotkeyMonitor;
    std::unique_ptr<AudioInputDevices> m_audioInputDevices;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<SoundPlayer> m_soundPlayer;
    std::shared_ptr<PasteboardWriting> m_pasteboard;
    std::shared_ptr<TextPaster> m_textPaster;
    std::shared_ptr<PasteContinuity> m_pasteContinuity;
    std::unique_ptr<PasteContinuityObservers> m_pasteObservers;
    std::shared_ptr<EngineCache> m_engineCache;
    std::unique_ptr<MainActorStallProbe> m_stallProbe;
    std::unique_ptr<DictationCoordinator> m_dictation;
    std::shared_ptr<KeyringWatching> m_keyringWatch; // may be null; declared before its listener
    std::unique_ptr<ProviderReadinessWatch> m_providerReadiness;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<CheckForUpdatesViewModel> m_checkForUpdates;
    std::shared_ptr<SystemAppearance> m_systemAppearance;
    std::shared_ptr<DesktopCompositing> m_compositing; // may be null
    std::shared_ptr<WindowCoverage> m_windowCoverage; // may be null
    std::unique_ptr<QQmlEngine> m_qmlEngine;
    std::unique_ptr<OverlayController> m_overlay;
    std::unique_ptr<TrayShell> m_shell;
    std::unique_ptr<SettingsServices> m_settingsServices;
    std::unique_ptr<MainWindowController> m_mainWindow;
};

} // namespace murvane
