#pragma once
// The composition root: builds, in order, the settings, the stores, the keychain, the HTTP
// client, the platform backends and the services, owns them, and hands out references. Nothing
// else in the app builds a service or reaches a global.

#include "App/DictationCoordinator.h"
#include "App/PlatformBackends.h"
#include "App/ProviderFactory.h"

#include <QObject>
#include <QString>

#include <memory>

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
class EngineCache;
class HistoryStore;
class HotkeyMonitor;
class HttpClient;
class LaunchAtLoginToggle;
class MainActorStallProbe;
class PasteContinuity;
class PasteContinuityObservers;
class PermissionsManager;
class Preferences;
class SettingsStore;
class SoundPlayer;
class SystemAppearance;
class TextPaster;
class TrayShell;
class Updater;
class WebAuthSession;
struct Keychain;

class AppRoot final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppRoot)

public:
    struct Options {
        bool autostart = false;  // launched by the login item
        QString updateFeedUrl;   // empty: updates cannot be checked
        bool withShell = true;   // the tray icon and its menu
        // Where the hosted providers are reached, and the waits of a take; tests shorten them
        // and point every provider at loopback servers.
        ProviderEndpoints providerEndpoints = ProviderEndpoints::defaults();
        DictationCoordinator::Timings dictationTimings;
    };

    AppRoot(const PlatformBackends &platform, Options options, QObject *parent = nullptr);
    ~AppRoot() override;

    // Main thread, once: logs the start, starts watching the rule files, activates the dictation
    // session, starts the updater, keeps the autostart entry in step with the setting, opens the
    // keyring off the main thread and shows the shell.
    void start();

    SettingsStore &settingsStore() const { return *m_settingsStore; }
    Preferences &preferences() const { return *m_preferences; }
    // The central state: settings the screens change, the dictation state, the user's data.
    AppState &appState() const { return *m_appState; }
    PermissionsManager &permissions() const { return *m_permissions; }
    HistoryStore &history() const;
    CorrectionsStore &replacements() const { return *m_replacements; }
    CorrectionsStore &shortcuts() const { return *m_shortcuts; }
    Keychain &keychain() const { return *m_keychain; }
    HttpClient &httpClient() const { return *m_http; }
    AuthSession &authSession() const;
    // What the cloud clients ask for a valid token (the signed-in session).
    std::shared_ptr<AccessTokenSource> accessTokens() const;
    // The browser step of the sign-ins: a callback URL arriving from outside goes to its
    // handleCallback().
    WebAuthSession &webAuthSession() const { return *m_webAuthSession; }
    BrowserSignIn &browserSignIn() const { return *m_browserSignIn; }
    LaunchAtLoginToggle &launchAtLogin() const { return *m_launchAtLogin; }
    HotkeyMonitor &hotkeyMonitor() const { return *m_hotkeyMonitor; }
    AudioInputDevices &audioInputDevices() const { return *m_audioInputDevices; }
    AudioRecorder &recorder() const { return *m_recorder; }
    SoundPlayer &soundPlayer() const { return *m_soundPlayer; }
    TextPaster &textPaster() const { return *m_textPaster; }
    PasteContinuity &pasteContinuity() const { return *m_pasteContinuity; }
    // One take from the key press to the paste.
    DictationCoordinator &dictation() const { return *m_dictation; }
    const std::shared_ptr<EngineCache> &engineCache() const { return m_engineCache; }
    const std::shared_ptr<CleanupQuotaGate> &cleanupQuotaGate() const;
    MainActorStallProbe &stallProbe() const { return *m_stallProbe; }
    Updater &updater() const { return *m_updater; }
    CheckForUpdatesViewModel &checkForUpdates() const { return *m_checkForUpdates; }
    // The tray icon and its menu; none when the root was built without a shell.
    TrayShell *shell() const { return m_shell.get(); }
    // The desktop's dark preference and Reduce Motion, which the main window applies to the theme.
    SystemAppearance &systemAppearance() const { return *m_systemAppearance; }
    bool hasSupportFolder() const { return m_hasSupportFolder; }

signals:
    // The keyring answered (off the main thread; delivered here): whether it can be used.
    void keyringOpened(bool available);

private:
    void registerLoginItem();
    void openKeyring();

    const Options m_options;
    bool m_hasSupportFolder = false;
    bool m_started = false;

    // In the order they are built; each may hold references to those above it.
    std::unique_ptr<SettingsStore> m_settingsStore;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<Keychain> m_keychain;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<PermissionsManager> m_permissions;
    std::unique_ptr<CorrectionsStore> m_replacements;
    std::unique_ptr<CorrectionsStore> m_shortcuts;
    std::unique_ptr<WebAuthSession> m_webAuthSession;
    std::unique_ptr<BrowserSignIn> m_browserSignIn;
    std::unique_ptr<HotkeyMonitor> m_hotkeyMonitor;
    std::unique_ptr<AudioInputDevices> m_audioInputDevices;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<SoundPlayer> m_soundPlayer;
    std::shared_ptr<TextPaster> m_textPaster;
    std::shared_ptr<PasteContinuity> m_pasteContinuity;
    std::unique_ptr<PasteContinuityObservers> m_pasteObservers;
    std::shared_ptr<EngineCache> m_engineCache;
    std::unique_ptr<MainActorStallProbe> m_stallProbe;
    std::unique_ptr<DictationCoordinator> m_dictation;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<CheckForUpdatesViewModel> m_checkForUpdates;
    std::shared_ptr<SystemAppearance> m_systemAppearance;
    std::unique_ptr<TrayShell> m_shell;
};

} // namespace murvane
