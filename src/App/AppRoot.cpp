/*
 * Builds and owns the whole application: the log, settings, keychain, HTTP client and login item,
 * then the central state, browser sign-in, the platform services and the dictation coordinator
 * over them, plus the updater and, when asked, the tray shell. The constructor only wires objects
 * together; start(), which acts once, turns them on. It logs the launch, points the two rule
 * stores at their files, installs the paste observers, activates dictation, starts the updater,
 * applies the login-item setting, checks the keyring off the main thread and shows the shell. The
 * accessors hand out stores held by the central state.
 */
#include "App/AppRoot.h"

#include "App/AppInfo.h"
#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "App/PermissionsManager.h"
#include "App/OverlayPanel.h"
#include "App/TrayShell.h"
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorder.h"
#include "Audio/SoundPlayer.h"
#include "Auth/AppleAuthStart.h"
#include "Auth/AuthSession.h"
#include "Auth/BrowserSignIn.h"
#include "Auth/GoogleNativeAuth.h"
#include "Auth/SupabaseAuthClient.h"
#include "Auth/WebAuthSession.h"
#include "Corrections/CorrectionsStore.h"
#include "Hotkey/HotkeyMonitor.h"
#include "Injection/PasteContinuity.h"
#include "Injection/PasteContinuityObservers.h"
#include "Injection/TextPaster.h"
#include "Network/HttpClient.h"
#include "Platform/KeyEventSource.h"
#include "Providers/SystemModel/SystemLanguageModel.h"
#include "Providers/Whisper/EngineCache.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/BuildConfig.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "Support/MainActorStallProbe.h"
#include "Support/MainThread.h"
#include "Update/CheckForUpdatesViewModel.h"
#include "Update/Updater.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QThreadPool>

namespace murvane {

namespace {

// Full path of a file in the app's support folder; start() uses it for the two rule files.
QString supportFile(const QString &name)
{
    return AppPaths::supportDirectory() + QLatin1Char('/') + name;
}

} // namespace

AppRoot::AppRoot(const PlatformBackends &platform, Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The log first, so everything built below can report.
    if (platform.systemLogSink)
        Log::setSystemSink(platform.systemLogSink());
    // Routes Qt's own messages into the same log.
    Log::installQtMessageHandler();

    // Settings, the data folder (which must exist before the stores write), the keychain, the
    // HTTP client and the login item; then the central state, which builds the data stores and
    // the signed-in session over them.
    m_settingsStore = std::make_unique<JsonSettingsStore>(AppPaths::settingsFilePath());
    m_preferences = std::make_unique<Preferences>(*m_settingsStore);
    // The result is kept and only reported by start(), after the launch line; construction goes on
    // even when the folder could not be made.
    m_hasSupportFolder = AppPaths::ensureSupportDirectory();
    m_keychain = std::make_unique<Keychain>(Keychain{platform.keychainStore()});
    m_http = std::make_unique<HttpClient>();
    m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(platform.loginItem());

    HttpClient &http = *m_http;
    AppState::Services services;
    // AppState calls this to make an auth client for a given configuration; every client shares
    // the one HTTP client owned here, captured by reference.
    services.authClients = [&http](const SupabaseConfig &config) {
        return std::make_shared<SupabaseAuthClient>(config, http);
    };
    services.passwordResetPage = QString::fromUtf8(BuildConfig::websiteURL) + QStringLiteral("/reset-password");
    // The overlay's window is made through this factory for the model AppState passes in.
    services.overlaySurfaces = [](OverlayModel &model) -> std::unique_ptr<OverlaySurface> {
        return std::make_unique<OverlayPanel>(model);
    };
    // The central state comes after the preferences, keychain and login item it takes by
    // reference, and before everything below that asks it for auth or the quota gate.
    m_appState = std::make_unique<AppState>(*m_preferences, *m_keychain, *m_launchAtLogin,
                                            AppState::DataFiles::in(AppPaths::supportDirectory()),
                                            std::move(services));
    m_permissions = std::make_unique<PermissionsManager>(platform.permissionChecker(), platform.accessibilityBus());
    // Two rule stores, for corrections and for snippets; they are given their files only in
    // start().
    m_replacements = std::make_unique<CorrectionsStore>();
    m_shortcuts = std::make_unique<CorrectionsStore>();

    // The browser step of the sign-ins.
    m_webAuthSession = std::make_unique<WebAuthSession>([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    // Browser sign-in works through the state's auth session, and the web session opens pages with
    // the desktop's default handler.
    m_browserSignIn = std::make_unique<BrowserSignIn>(m_appState->auth(), *m_webAuthSession, *m_http,
                                                      GoogleOAuthClient::builtIn(), AppleAuthStart::startURL());

    // Platform backends and the services over them.
    m_hotkeyMonitor = std::make_unique<HotkeyMonitor>(platform.keyEventSource());
    m_audioInputDevices = std::make_unique<AudioInputDevices>(platform.audioDeviceListing());
    // The recorder takes the device list built just above, so the two must stay in this order.
    m_recorder = std::make_unique<AudioRecorder>(*m_audioInputDevices, platform.audioCaptureSource());
    m_soundPlayer = std::make_unique<SoundPlayer>(platform.soundCueLoader());
    // Held shared because the dictation services keep the paster and the continuity tracker as
    // well.
    m_textPaster = std::make_shared<TextPaster>(platform.pasteboard(), platform.pasteKeyPoster());
    m_pasteContinuity = std::make_shared<PasteContinuity>();
    // The observers get the same continuity object the dictation session holds, with the mouse
    // monitor and the frontmost-application source.
    m_pasteObservers = std::make_unique<PasteContinuityObservers>(m_pasteContinuity, platform.mouseMonitor(),
                                                                  platform.frontmostApplications());
    m_engineCache = std::make_shared<EngineCache>(platform.whisperEngine());
    // The stall sampler is optional: a platform without one gives the probe a null sampler.
    m_stallProbe = std::make_unique<MainActorStallProbe>(
        platform.stallSampler ? platform.stallSampler() : nullptr, MainActorStallProbe::Environment::system());

    // The dictation session, over everything above.
    DictationCoordinator::Services dictation;
    dictation.appState = m_appState.get();
    dictation.permissions = m_permissions.get();
    dictation.recorder = m_recorder.get();
    dictation.sounds = m_soundPlayer.get();
    dictation.hotkey = m_hotkeyMonitor.get();
    dictation.paster = m_textPaster;
    dictation.pasteContinuity = m_pasteContinuity;
    dictation.replacements = m_replacements.get();
    dictation.shortcuts = m_shortcuts.get();
    // Optional backends: a missing factory leaves that service null, unlike the backends above,
    // which are always called.
    dictation.frontmostApplications = platform.frontmostApplications ? platform.frontmostApplications() : nullptr;
    dictation.focusedTextReader = platform.focusedTextReader ? platform.focusedTextReader() : nullptr;
    dictation.stallProbe = m_stallProbe.get();
    dictation.providers.http = m_http.get();
    // Providers get the keychain's underlying store, shared, rather than the wrapper.
    dictation.providers.keychain = m_keychain->store;
    dictation.providers.engines = m_engineCache;
    // The state's own shared quota gate, the same one cleanupQuotaGate() returns.
    dictation.providers.quotaGate = m_appState->cleanupQuotaGate();
    dictation.providers.languageModel = SystemLanguageModel::systemDefault();
    dictation.providers.endpoints = m_options.providerEndpoints;
    dictation.timings = m_options.dictationTimings;
    // The coordinator holds raw pointers to the objects above, so it has to go before them; the
    // destructor resets it early.
    m_dictation = std::make_unique<DictationCoordinator>(std::move(dictation));
    // The updater is given the build's own version string along with the feed address.
    m_updater = std::make_unique<Updater>(*m_http, m_options.updateFeedUrl, QString::fromUtf8(BuildConfig::appVersion));
    m_checkForUpdates = std::make_unique<CheckForUpdatesViewModel>(*m_updater);
    m_systemAppearance = platform.systemAppearance();
    // Without withShell no tray is built, and start() shows nothing.
    if (m_options.withShell)
        m_shell = std::make_unique<TrayShell>(*m_appState, *m_updater, *m_checkForUpdates);
}

AppRoot::~AppRoot()
{
    // The shell and the view models go before the services they show.
    m_shell.reset();
    // Reset while the state, recorder and other services its raw pointers reach still exist.
    m_dictation.reset();
    // The view model goes before the updater it was built over.
    m_checkForUpdates.reset();
    m_updater.reset();
}

HistoryStore &AppRoot::history() const
{
    return m_appState->historyStore();
}

AuthSession &AppRoot::authSession() const
{
    return m_appState->auth();
}

// The state's auth in shared form, for callers that keep hold of it.
std::shared_ptr<AccessTokenSource> AppRoot::accessTokens() const
{
    return m_appState->sharedAuth();
}

const std::shared_ptr<CleanupQuotaGate> &AppRoot::cleanupQuotaGate() const
{
    return m_appState->cleanupQuotaGate();
}

void AppRoot::start()
{
    // A second call does nothing, so the watchers, observers, updater and keyring check are set up
    // only once.
    if (m_started)
        return;
    m_started = true;

    Log::coordinator().notice(QStringLiteral("Murvane %1 started (pid %2, autostart=%3)")
                                  .arg(AppInfo::versionString())
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(m_options.autostart ? QStringLiteral("true") : QStringLiteral("false")));
    // The folder result from construction is reported here, after the launch line.
    if (!m_hasSupportFolder)
        Log::coordinator().error(QStringLiteral("could not create the data folder ") + AppPaths::supportDirectory());

    // From here on the rule stores follow these two files in the support folder.
    m_replacements->startWatching(supportFile(QStringLiteral("corrections.json")));
    m_shortcuts->startWatching(supportFile(QStringLiteral("snippets.json")));
    m_pasteObservers->install();
    m_dictation->activate();
    m_updater->start();
    // Later changes go through AppState::setLaunchAtLogin, which applies them once.
    registerLoginItem();
    openKeyring();
    if (m_shell)
        m_shell->show();
}

void AppRoot::registerLoginItem()
{
    const bool enabled = m_preferences->launchAtLogin();
    // An entry left from when the setting was on goes away too.
    const Status<QString> status = m_launchAtLogin->set(enabled);
    // A failure is logged, and the status notice below still follows.
    if (!status)
        Log::coordinator().error(QStringLiteral("could not %1 opening at login: %2")
                                     .arg(enabled ? QStringLiteral("turn on") : QStringLiteral("turn off"),
                                          status.error()));
    // With the setting off, the item's status is not read back.
    if (!enabled) {
        Log::coordinator().notice(QStringLiteral("login item NOT registered (launchAtLogin preference is off)"));
        return;
    }
    // The status is read back from the control after setting it, so the log shows what it reports
    // rather than only what was asked.
    Log::coordinator().notice(QStringLiteral("login item registered: ") + rawValue(m_launchAtLogin->control()->status()));
}

void AppRoot::openKeyring()
{
    // The Secret Service may wait for an unlock prompt: never on the main thread.
    std::shared_ptr<KeychainStore> store = m_keychain->store;
    // A guarded pointer, so the reply can tell whether this root was destroyed while the keyring
    // was being read.
    QPointer<AppRoot> self(this);
    // The store is captured by shared pointer, so it stays alive on the pool thread even if the
    // root goes first.
    QThreadPool::globalInstance()->start([store, self] {
        // Reading the cloud session entry serves as the check: a value back counts as available,
        // and an error's message is kept for the log.
        const auto result = store->get(KeychainAccounts::service, KeychainAccounts::qorCloudSession);
        const bool available = result.hasValue();
        const QString problem = available ? QString() : result.error().message;
        // The application object is the receiver: `self` may be going away on the main thread.
        postTo(QCoreApplication::instance(), [self, available, problem] {
            // If the root is gone by the time this runs, nothing is logged and no signal is sent.
            if (!self)
                return;
            if (available)
                Log::coordinator().notice(QStringLiteral("keyring opened"));
            else
                Log::coordinator().error(QStringLiteral("keyring unavailable: ") + problem);
            // Emitted on the main thread, since this lambda was posted to the application object.
            emit self->keyringOpened(available);
        });
    });
}

} // namespace murvane
