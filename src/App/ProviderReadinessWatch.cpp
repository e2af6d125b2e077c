#include "App/ProviderReadinessWatch.h"

#include "App/AppState.h"
#include "App/ProviderReadiness.h"
#include "Auth/AuthSession.h"
#include "Platform/KeyringWatching.h"
#include "Providers/Whisper/EngineCache.h"
#include "Providers/Whisper/WhisperModelManager.h"
#include "Settings/Preferences.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "Support/PostBox.h"
#include "Support/SerialQueue.h"

#include <algorithm>

namespace murvane {

namespace {

// The announcements of one change come within a few milliseconds of each other.
constexpr auto settleTime = std::chrono::milliseconds(150);

} // namespace

ProviderReadinessWatch::ProviderReadinessWatch(AppState &state, std::shared_ptr<KeychainStore> keychain,
                                               KeyringWatching *keyringWatch, std::shared_ptr<EngineCache> engines,
                                               QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_keychain(std::move(keychain))
    , m_engines(std::move(engines))
    , m_postBox(std::make_shared<PostBox>(this))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("provider.readiness")))
{
    const Preferences &preferences = state.preferences();
    connect(&preferences, &Preferences::sttProviderChanged, this, &ProviderReadinessWatch::recheck);
    connect(&preferences, &Preferences::cleanupLevelChanged, this, &ProviderReadinessWatch::recheck);
    connect(&preferences, &Preferences::cleanerEngineChanged, this, &ProviderReadinessWatch::recheck);
    // The session decides the cloud's readiness alone: no keyring read needed.
    connect(&state.auth(), &AuthSession::tokensChanged, this, &ProviderReadinessWatch::judge);
    connect(&state.auth(), &AuthSession::didRestoreChanged, this, &ProviderReadinessWatch::judge);
    connect(&state.auth(), &AuthSession::restoreFailureChanged, this, &ProviderReadinessWatch::judge);
    connect(&state, &AppState::stateChanged, this, &ProviderReadinessWatch::takeEnded);
    connect(&state, &AppState::keyRefused, this, [this](const QString &account) {
        m_refused.insert(account);
        judge();
    });
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleTime);
    connect(&m_settle, &QTimer::timeout, this, &ProviderReadinessWatch::keyringChanged);
    if (keyringWatch)
        connect(keyringWatch, &KeyringWatching::changed, &m_settle, qOverload<>(&QTimer::start));
    recheck();
}

ProviderReadinessWatch::~ProviderReadinessWatch()
{
    m_postBox->close();
    // A read waiting on an unlock prompt is not waited for.
    if (!m_queue->waitUntilIdle(std::chrono::milliseconds(100)))
        m_queue->abandon();
}

void ProviderReadinessWatch::takeEnded()
{
    switch (m_state.stateKind()) {
    case DictationStateKind::success: {
        // The take sent the key and was answered: it is there, whatever an older read said.
        if (const auto key = ProviderReadiness::keyOf(m_state.preferences().sttProvider())) {
            m_missing.remove(key->account);
            m_locked.remove(key->account);
            m_refused.remove(key->account);
            judge();
        }
        recheck();
        break;
    }
    case DictationStateKind::error:
        recheck();
        break;
    case DictationStateKind::idle:
    case DictationStateKind::recording:
    case DictationStateKind::processing:
    case DictationStateKind::noSpeech:
        break;
    }
}

void ProviderReadinessWatch::keyringChanged()
{
    // A key put there since may be the good one; a session locked away may be readable now.
    m_refused.clear();
    m_state.auth().retryRestore();
    recheck();
}

void ProviderReadinessWatch::recheck()
{
    judge();
    const Preferences &preferences = m_state.preferences();
    // Whether anyone is signed in to the cloud is known once the stored session is read back (the
    // window does it when it opens; a tray may never open it). A status raises no prompt.
    AuthSession &auth = m_state.auth();
    if (preferences.sttProvider() == STTProvider::qorCloud && auth.hasAccountService() && !auth.didRestore())
        auth.restore({}, AuthSession::Unlock::never);
    const QStringList accounts = ProviderReadiness::accountsToCheck(
        preferences.sttProvider(), preferences.cleanupLevel(), preferences.cleanerEngine());
    const bool onDevice = preferences.sttProvider() == STTProvider::whisperLocal;
    const quint64 asked = ++m_asked;
    m_queue->async([store = m_keychain, engines = m_engines, box = m_postBox, accounts, onDevice, asked, this] {
        QSet<QString> missing;
        QSet<QString> locked;
        auto keyring = ProviderReadiness::Keyring::answering;
        for (const QString &account : accounts) {
            if (!store)
                break;
            // Never get(): it would raise the unlock prompt just to show a status. Bounded by the
            // store.
            const auto item = store->peek(KeychainAccounts::service, account);
            if (item) {
                if (!item.value() || item.value()->trimmed().isEmpty())
                    missing.insert(account);
                continue;
            }
            if (item.error().status == KeychainError::Locked) {
                locked.insert(account);
                continue;
            }
            // Nothing is claimed missing; what the keyring did is said instead.
            keyring = item.error().status == KeychainError::Unavailable ? ProviderReadiness::Keyring::noService
                                                                        : ProviderReadiness::Keyring::silent;
            break;
        }
        const bool engine = !onDevice || !engines || engines->isEngineAvailable();
        const bool model = !onDevice || WhisperModelManager::isDownloaded();
        box->post([this, accounts, missing, locked, keyring, engine, model, asked] {
            if (asked != m_asked)
                return;
            m_missing = missing;
            m_locked = locked;
            m_keyring = int(keyring);
            m_read = QSet<QString>(accounts.begin(), accounts.end());
            m_onDeviceEngine = engine;
            m_onDeviceModel = model;
            judge();
            emit checked();
        });
    });
}

void ProviderReadinessWatch::judge()
{
    const Preferences &preferences = m_state.preferences();
    const AuthSession &auth = m_state.auth();
    ProviderReadiness::Inputs in;
    in.provider = preferences.sttProvider();
    in.cleanupLevel = preferences.cleanupLevel();
    in.cleanupEngine = preferences.cleanerEngine();
    in.accountService = auth.hasAccountService();
    // Until the stored session is looked for, nobody is taken for signed out.
    in.signedIn = auth.isSignedIn();
    in.sessionKnown = auth.didRestore() || !in.accountService;
    in.sessionReadFailure = auth.restoreFailure();
    // Accounts not read yet (since start, or since the settings asked for others) are not known.
    const QStringList accounts = ProviderReadiness::accountsToCheck(in.provider, in.cleanupLevel, in.cleanupEngine);
    in.keyringAnswered = std::all_of(accounts.begin(), accounts.end(),
                                     [this](const QString &account) { return m_read.contains(account); });
    in.keyring = ProviderReadiness::Keyring(m_keyring);
    in.missingAccounts = m_missing;
    in.lockedAccounts = m_locked;
    in.refusedAccounts = m_refused;
    in.onDeviceEngine = m_onDeviceEngine;
    in.onDeviceModel = m_onDeviceModel;
    const ProviderReadiness readiness = ProviderReadiness::judge(in);
    if (readiness == m_state.providerReadiness())
        return;
    Log::stt().notice(QStringLiteral("provider readiness: %1")
                          .arg(readiness.ready() ? QStringLiteral("ready") : readiness.statusDetail()));
    m_state.setProviderReadiness(readiness);
}

} // namespace murvane
