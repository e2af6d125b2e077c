#include "Application/AppRoot.h"

#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "App/Lists/UserLists.h"
#include "App/PermissionsManager.h"
#include "App/ProviderReadinessWatch.h"
#include "Application/LaunchWindowPolicy.h"
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorder.h"
#include "Audio/SoundPlayer.h"
#include "Auth/AppleAuthStart.h"
#include "Auth/AuthSession.h"
#include "Auth/BrowserSignIn.h"
#include "Auth/GoogleNativeAuth.h"
#include "Auth/SupabaseAuthClient.h"
#include "Auth/WebAuthSession.h"
#include "Cleanup/CleanupQuotaGate.h"
#include "Corrections/CorrectionsStore.h"
#include "History/HistoryStore.h"
#include "Hotkey/HotkeyMonitor.h"
#include "Injection/PasteContinuity.h"
#include "Injection/PasteContinuityObservers.h"
#include "Injection/TextPaster.h"
#include "MainWindow/MainWindowController.h"
#include "Platform/KeyringWatching.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/SettingsServices.h"
#include "Theme/ControlAccessibility.h"
#include "Network/HttpClient.h"
#include "Overlay/OverlayPanel.h"
#include "Platform/Linux/FileManagerRevealer.h"
#include "Platform/KeyEventSource.h"
#include "Platform/PasteboardWriting.h"
#include "Platform/WindowCoverage.h"
#include "Providers/SystemModel/SystemLanguageModel.h"
#include "Providers/Whisper/EngineCache.h"
#include "Providers/Whisper/WhisperModelManager.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsKeys.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/BuildConfig.h"
#include "Support/KeychainStore.h"
#include "Support/LogFile.h"
#include "Support/Log.h"
#include "Support/MainActorStallProbe.h"
#include "Support/QuitWrites.h"
#include "Support/UserEnvironment.h"
#include "Tray/TrayShell.h"
#include "Update/CheckForUpdatesViewModel.h"
#include "Update/Updater.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPointer>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>

namespace murvane {

namespace {

// The list a screen shows follows its rule file when the rule watch sees it change, whoever
// changed it.
void followRuleFile(const CorrectionsStore &watch, RuleListModel &list)
{
    const auto reload = [&list] { list.reload(); };
    QObject::connect(&watch, &CorrectionsStore::rulesInserted, &list, reload);
    QObject::connect(&watch, &CorrectionsStore::rulesRemoved, &list, reload);
    QObject::connect(&watch, &CorrectionsStore::ruleChanged, &list, reload);
    QObject::connect(&watch, &CorrectionsStore::loadFailed, &list, reload);
}

} // namespace

AppRoot::AppRoot(const PlatformBackends &platform, Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The log first, so everything built below can report.
    if (platform.systemLogSink)
        Log::setSystemSink(platform.systemLogSink());
    Log::installQtMessageHandler();

    // Settings, the data folder (which must exist before the stores write), the keychain, the
    // HTTP client and the login item.
    // The stores' last tries run in the quit, after the open edits (flushFiles).
    QuitWrites::runByTheQuit(this);
    m_settingsStore = std::make_unique<JsonSettingsStore>(AppPaths::settingsFilePath());
    m_preferences = std::make_unique<Preferences>(*m_settingsStore);
    m_hasSupportFolder = AppPaths::ensureSupportDirectory();
    m_dataFiles = DataFiles::in(AppPaths::supportDirectory());
    m_keychain = std::make_unique<Keychain>(Keychain{platform.keychainStore()});
    m_http = std::make_unique<HttpClient>();
    m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(platform.loginItem());

    // The user's data: a store over each file, then the lists over the stores.
    m_lists = std::make_unique<UserLists>(m_dataFiles);

    // The signed-in session and the clean-up back-off, then the central state over all of it.
    m_cleanupQuotaGate = std::make_shared<CleanupQuotaGate>();
    m_auth = std::shared_ptr<AuthSession>(
        new AuthSession({m_preferences->supabaseURL(), m_preferences->supabasePublishableKey()}, *m_keychain,
                        [http = *m_http](const SupabaseConfig &config) {
                            return std::make_shared<SupabaseAuthClient>(config, http);
                        },
                        QString::fromUtf8(BuildConfig::websiteURL) + QStringLiteral("/reset-password")),
        [](AuthSession *session) {
            // A cloud client's worker may drop the last reference: delete on the session's thread.
            if (session->thread() == QThread::currentThread())
                delete session;
            else
                session->deleteLater();
        });
    m_auth->setRestoreWait(m_options.keyringUnlockWait);
    m_appState = std::make_unique<AppState>(*m_preferences, *m_launchAtLogin, m_auth, *m_lists);
    m_permissions = std::make_unique<PermissionsManager>(platform.permissionChecker(), platform.accessibilityBus());
    m_mainRouter = std::make_unique<MainWindowRouter>();
    m_whisperModels = std::make_unique<WhisperModelManager>();
    m_replacements = std::make_unique<CorrectionsStore>();
    m_shortcuts = std::make_unique<CorrectionsStore>();

    // The browser step of the sign-ins.
    m_webAuthSession = std::make_unique<WebAuthSession>([](const QUrl &url) { return UserEnvironment::openUrl(url); });
    m_browserSignIn = std::make_unique<BrowserSignIn>(*m_auth, *m_webAuthSession, *m_http,
                                                      m_options.google, AppleAuthStart::startURL());

    // Platform backends and the services over them.
    m_hotkeyMonitor = std::make_unique<HotkeyMonitor>(platform.keyEventSource());
    m_audioInputDevices = std::make_unique<AudioInputDevices>(platform.audioDeviceListing());
    m_recorder = std::make_unique<AudioRecorder>(*m_audioInputDevices, platform.audioCaptureSource());
    m_soundPlayer = std::make_unique<SoundPlayer>(platform.soundCueLoader());
    m_pasteboard = platform.pasteboard();
    m_textPaster = std::make_shared<TextPaster>(m_pasteboard, platform.pasteKeyPoster());
    m_textPaster->setQuitGate(m_options.quitGate);
    m_pasteContinuity = std::make_shared<PasteContinuity>();
    m_pasteObservers = std::make_unique<PasteContinuityObservers>(m_pasteContinuity, platform.mouseMonitor(),
                                                                  platform.frontmostApplications());
    m_engineCache = std::make_shared<EngineCache>(platform.whisperEngine());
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
    dictation.userActivity = m_pasteObservers.get();
    dictation.replacements = m_replacements.get();
    dictation.shortcuts = m_shortcuts.get();
    // The overlay follows the focused window too (below, once `dictation` is moved away).
    const std::shared_ptr<FrontmostApplicationSource> focus
        = platform.frontmostApplications ? platform.frontmostApplications() : nullptr;
    dictation.frontmostApplications = focus;
    dictation.focusedTextReader = platform.focusedTextReader ? platform.focusedTextReader() : nullptr;
    dictation.keyboardHolders = platform.keyboardHolders ? platform.keyboardHolders() : nullptr;
    dictation.stallProbe = m_stallProbe.get();
    dictation.providers.http.emplace(*m_http);
    dictation.providers.keychain = m_keychain->store;
    dictation.providers.accessTokens = m_auth;
    dictation.providers.engines = m_engineCache;
    dictation.providers.quotaGate = m_cleanupQuotaGate;
    dictation.providers.languageModel = SystemLanguageModel::systemDefault();
    dictation.providers.endpoints = m_options.providerEndpoints;
    dictation.providers.unlockWait = m_options.keyringUnlockWait;
    dictation.timings = m_options.dictationTimings;
    m_dictation = std::make_unique<DictationCoordinator>(std::move(dictation));
    if (platform.keyringWatch)
        m_keyringWatch = platform.keyringWatch();
    m_providerReadiness = std::make_unique<ProviderReadinessWatch>(*m_appState, m_keychain->store,
                                                                   m_keyringWatch.get(), m_engineCache);
    m_updater = std::make_unique<Updater>(*m_http, m_options.updateFeedUrl, QString::fromUtf8(BuildConfig::appVersion));
    m_checkForUpdates = std::make_unique<CheckForUpdatesViewModel>(*m_updater);

    // The views: the overlay following the take, the tray, and the main window (its scene is made
    // when it opens); the overlay and the window share one QML engine, made when first needed.
    m_systemAppearance = platform.systemAppearance();
    if (platform.compositing)
        m_compositing = platform.compositing();
    // The overlay goes on the screen of the window the text goes to.
    m_overlay = std::make_unique<OverlayController>(
        [this, focus](OverlayModel &model) -> std::unique_ptr<OverlaySurface> {
            OverlayPanel::FocusedWindowGeometry focusedWindow;
            if (focus)
                focusedWindow = [focus] { return focus->focusedWindowGeometry(); };
            return std::make_unique<OverlayPanel>(qmlEngine(), model, m_compositing.get(), std::move(focusedWindow));
        },
        m_options.overlayHideDelays);
    m_overlay->observe(*m_appState, *m_recorder);
    if (m_options.withShell)
        m_shell = std::make_unique<TrayShell>(*m_appState, *m_updater, *m_checkForUpdates,
                                              platform.xembedTray ? platform.xembedTray() : nullptr);
    m_mainWindow = std::make_unique<MainWindowController>([this]() -> QQmlEngine & { return qmlEngine(); },
                                                          *m_appState, *m_permissions, *m_mainRouter,
                                                          m_systemAppearance.get());
    m_settingsServices = std::make_unique<SettingsServices>(
        m_audioInputDevices->listing(), std::make_shared<FileManagerRevealer>(), LogFile::path(),
        [hotkey = m_hotkeyMonitor.get()](const TriggerKey &key) { return hotkey->canReport(key); });
    m_mainWindow->setSettingsServices(m_settingsServices.get());
    if (platform.windowCoverage) {
        m_windowCoverage = platform.windowCoverage();
        m_mainWindow->setWindowCoverage(m_windowCoverage.get());
    }
    // What the user is about to read is read again first (a change the keyring did not announce).
    connect(m_mainWindow.get(), &MainWindowController::windowOpened, m_providerReadiness.get(),
            &ProviderReadinessWatch::recheck);
    if (m_shell)
        connect(&m_shell->menu(), &QMenu::aboutToShow, m_providerReadiness.get(), &ProviderReadinessWatch::recheck);
    m_mainWindow->setBrowserSignIn(m_browserSignIn.get());
}

AppRoot::~AppRoot()
{
    // Nothing here turns the event loop: whatever it delivered now would find the app half gone.
    if (!m_quitStarted.isValid())
        m_quitStarted.start();
    stopServices();
    // The keyring: a sign-in's writes get what is left of the time, then a prompt still up is
    // taken away, so neither the session's queue nor a worker reading a key holds the quit.
    if (m_auth)
        m_auth->finishKeychainWork(quitDeadline(QuitTimes::writes));
    if (m_keychain && m_keychain->store)
        m_keychain->store->close();
}

void AppRoot::stopServices()
{
    // The take first: its workers find their results unwanted. Then the network: every request
    // in flight ends now as cancelled and later ones fail at once, so the workers return soon.
    if (m_dictation)
        m_dictation->shutDown();
    if (m_http)
        m_http->shutdown();
    if (m_auth)
        m_auth->closeBlockingWaits();
}

void AppRoot::prepareToQuit(std::function<void()> done)
{
    if (m_quitStarted.isValid())
        return;
    m_quitStarted.start();
    stopServices();
    // The user's own clipboard goes back at once (a paste in flight is cut short), then it is handed
    // on with what is left of the time.
    const QDeadlineTimer deadline(QuitTimes::handOver);
    QPointer<AppRoot> self(this);
    m_textPaster->finishPending([self, deadline, done] {
        if (!self)
            return;
        // At least this much, even after a long restore: the keeper must get to start.
        constexpr qint64 leastForTheClipboard = 300;
        const auto limit = std::chrono::milliseconds(std::max(deadline.remainingTime(), leastForTheClipboard));
        self->m_pasteboard->keepAfterQuit(limit, self.data(), [self, done] {
            if (!self)
                return;
            self->flushFiles();
            done();
        });
    });
}

void AppRoot::endWithoutDisplay()
{
    if (!m_quitStarted.isValid())
        m_quitStarted.start();
    // Said as a quit says it; the take itself is left alone (it would update views that have no
    // display left), and ends with the process.
    if (m_dictation && m_dictation->hasTakeUnderWay())
        Log::coordinator().notice(QStringLiteral("quit: the take under way is dropped"));
    flushFiles();
}

QStringList AppRoot::endWithoutMainThread(QDeadlineTimer deadline)
{
    if (m_dictation && m_dictation->hasTakeUnderWay())
        Log::coordinator().notice(QStringLiteral("quit: the take under way is dropped"));
    return QuitWrites::runOffMainThread(deadline);
}

void AppRoot::flushFiles()
{
    // Once the open edits are stored: a store whose last write failed (a full disk) tries once
    // more, as space may be back.
    QuitWrites::run();
    // Last, as nothing changes them any more: the writes still queued get what is left of the time
    // (the stores' own flush as the application ends then finds nothing left to write).
    if (!m_settingsStore->flush(std::chrono::milliseconds(quitDeadline(QuitTimes::writes).remainingTime())))
        Log::coordinator().error(QStringLiteral("quit: settings.json was still being written"));
    if (!m_lists->historyStore().flush(std::chrono::milliseconds(quitDeadline(QuitTimes::writes).remainingTime())))
        Log::coordinator().error(QStringLiteral("quit: history.json was still being written"));
}

QDeadlineTimer AppRoot::quitDeadline(std::chrono::milliseconds sinceQuitStarted) const
{
    return QDeadlineTimer(std::max<qint64>(sinceQuitStarted.count() - m_quitStarted.elapsed(), 0));
}

QQmlEngine &AppRoot::qmlEngine()
{
    if (!m_qmlEngine) {
        // Before the first view: the items' accessible states come from this factory.
        ControlAccessibility::install();
        m_qmlEngine = std::make_unique<QQmlEngine>();
    }
    return *m_qmlEngine;
}

SettingsStore &AppRoot::settingsStore() const
{
    return *m_settingsStore;
}

HistoryStore &AppRoot::historyStore() const
{
    return m_lists->historyStore();
}

std::shared_ptr<AccessTokenSource> AppRoot::accessTokens() const
{
    return m_auth;
}

void AppRoot::start()
{
    if (m_started)
        return;
    m_started = true;

    Log::coordinator().notice(QStringLiteral("Murvane %1 started (pid %2, autostart=%3)")
                                  .arg(LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo()))
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(m_options.autostart ? QStringLiteral("true") : QStringLiteral("false")));
    if (!m_hasSupportFolder)
        Log::coordinator().error(QStringLiteral("could not create the data folder ") + AppPaths::supportDirectory());

    m_replacements->startWatching(m_dataFiles.corrections);
    m_shortcuts->startWatching(m_dataFiles.snippets);
    followRuleFile(*m_replacements, m_lists->replacements());
    followRuleFile(*m_shortcuts, m_lists->shortcuts());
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
    Preferences &preferences = *m_preferences;
    LoginItemControlling &item = *m_launchAtLogin->control();
    // The first start (no settings file, no value) with no entry at all places one; the value,
    // stored, tells every later start that it was placed.
    const bool placedBefore = preferences.storedBool(SettingsKeys::launchAtLogin).has_value();
    if (!placedBefore && !m_settingsStore->foundFile() && !item.hasItem()) {
        const Status<QString> placed = item.registerItem();
        if (!placed) {
            Log::coordinator().error(QStringLiteral("could not turn on opening at login: ") + placed.error());
            return;
        }
        Log::coordinator().notice(QStringLiteral("login item registered: ") + rawValue(item.status()));
        preferences.setLaunchAtLogin(true);
        return;
    }
    // Started once from a build and later installed elsewhere, the entry must not keep starting
    // a program that is gone.
    if (const Status<QString> followed = item.followExecutable(); !followed)
        Log::coordinator().error(QStringLiteral("could not point the login item at this executable: ") + followed.error());
    // Otherwise the entry is the user's as much as the setting is: switched on or off in the
    // desktop's own startup settings (or removed there, or the settings reset), the setting follows
    // it, and the entry stays as the user left it. One that would start nothing is off.
    const LoginItemStatus entry = item.status();
    const bool entryOn = entry == LoginItemStatus::enabled;
    if (!placedBefore || preferences.launchAtLogin() != entryOn) {
        Log::coordinator().notice(QStringLiteral("launchAtLogin follows the autostart entry, which is %1")
                                      .arg(entryOn                               ? QStringLiteral("on")
                                               : entry == LoginItemStatus::notFound ? QStringLiteral("one that starts nothing")
                                                                                    : QStringLiteral("off or absent")));
        preferences.setLaunchAtLogin(entryOn);
    }
    if (!entryOn) {
        Log::coordinator().notice(QStringLiteral("login item NOT registered (launchAtLogin is off)"));
        return;
    }
    Log::coordinator().notice(QStringLiteral("login item registered: ") + rawValue(entry));
}

void AppRoot::openKeyring()
{
    // One read at start: the stored session (off the main thread, bounded; a locked keyring's
    // prompt stays up for the user when the wait is over). Whether the keyring answered at all is
    // known then. A login start raises no prompt: it would take the keyboard from whatever the
    // user types meanwhile; the status says the keyring is locked, and the first thing the user
    // asks for that needs the session raises it.
    QPointer<AppRoot> self(this);
    m_auth->restore([self] {
        if (!self)
            return;
        const std::optional<int> failure = self->m_auth->restoreFailure();
        const bool available = !failure || *failure != KeychainError::Unavailable;
        if (!failure)
            Log::coordinator().notice(QStringLiteral("keyring opened"));
        else if (available)
            Log::coordinator().notice(QStringLiteral("keyring opened, the session not read (status %1)").arg(*failure));
        else
            Log::coordinator().error(QStringLiteral("keyring unavailable: no keyring service answers"));
        emit self->keyringOpened(available);
    }, m_options.autostart ? AuthSession::Unlock::never : AuthSession::Unlock::ask);
}

} // namespace murvane
