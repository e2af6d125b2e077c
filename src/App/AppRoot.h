#pragma once
// The composition root: builds, in order, the settings, the stores, the keychain, the HTTP
// client, the platform backends and the services, owns them, and hands out references. Nothing
// else in the app builds a service or reaches a global.

#include "App/PlatformBackends.h"

#include <QObject>
#include <QString>

#include <memory>

namespace murvane {

class AccessTokenSource;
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
class Preferences;
class SettingsStore;
class SoundPlayer;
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
    };

    AppRoot(const PlatformBackends &platform, Options options, QObject *parent = nullptr);
    ~AppRoot() override;

    // Main thread, once: logs the start, keeps the autostart entry in step with the setting,
    // starts watching the rule files, opens the keyring off the main thread, starts the updater
    // and shows the shell.
    void start();

    SettingsStore &settingsStore() const { return *m_settingsStore; }
    Preferences &preferences() const { return *m_preferences; }
    HistoryStore &history() const { return *m_history; }
    CorrectionsStore &replacements() const { return *m_replacements; }
    CorrectionsStore &shortcuts() const { return *m_shortcuts; }
    Keychain &keychain() const { return *m_keychain; }
    HttpClient &httpClient() const { return *m_http; }
    AuthSession &authSession() const { return *m_authSession; }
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
    const std::shared_ptr<EngineCache> &engineCache() const { return m_engineCache; }
    const std::shared_ptr<CleanupQuotaGate> &cleanupQuotaGate() const { return m_cleanupQuotaGate; }
    MainActorStallProbe &stallProbe() const { return *m_stallProbe; }
    Updater &updater() const { return *m_updater; }
    CheckForUpdatesViewModel &checkForUpdates() const { return *m_checkForUpdates; }
    bool hasSupportFolder() const { return m_hasSupportFolder; }

signals:
    // The keyring answered (off the main thread; delivered here): whether it can be used.
    void keyringOpened(bool available);

private:
    void syncLoginItem(bool enabled);
    void openKeyring();

    const Options m_options;
    bool m_hasSupportFolder = false;
    bool m_started = false;

    std::unique_ptr<SettingsStore> m_settingsStore;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<CorrectionsStore> m_replacements;
    std::unique_ptr<CorrectionsStore> m_shortcuts;
    std::unique_ptr<Keychain> m_keychain;
    std::unique_ptr<HttpClient> m_http;
    std::shared_ptr<AuthSession> m_authSession;
    std::unique_ptr<WebAuthSession> m_webAuthSession;
    std::unique_ptr<BrowserSignIn> m_browserSignIn;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    std::unique_ptr<HotkeyMonitor> m_hotkeyMonitor;
    std::unique_ptr<AudioInputDevices> m_audioInputDevices;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<SoundPlayer> m_soundPlayer;
    std::unique_ptr<TextPaster> m_textPaster;
    std::shared_ptr<PasteContinuity> m_pasteContinuity;
    std::unique_ptr<PasteContinuityObservers> m_pasteObservers;
    std::shared_ptr<EngineCache> m_engineCache;
    std::shared_ptr<CleanupQuotaGate> m_cleanupQuotaGate;
    std::unique_ptr<MainActorStallProbe> m_stallProbe;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<CheckForUpdatesViewModel> m_checkForUpdates;
    std::unique_ptr<TrayShell> m_shell;
};

} // namespace murvane
