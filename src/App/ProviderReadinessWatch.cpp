#include "App/ProviderReadinessWatch.h"

#include "App/AppState.h"
#include "App/ProviderReadiness.h"
#include "Auth/AuthSession.h"
#include "Settings/Preferences.h"
#include "Support/KeychainStore.h"
#include "Support/PostBox.h"
#include "Support/SerialQueue.h"

namespace murvane {

ProviderReadinessWatch::ProviderReadinessWatch(AppState &state, std::shared_ptr<KeychainStore> keychain,
                                               QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_keychain(std::move(keychain))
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
    connect(&state, &AppState::stateChanged, this, [this] {
        if (m_state.stateKind() == DictationStateKind::error)
            recheck();
    });
    recheck();
}

ProviderReadinessWatch::~ProviderReadinessWatch()
{
    m_postBox->close();
    // A read waiting on an unlock prompt is not waited for.
    if (!m_queue->waitUntilIdle(std::chrono::milliseconds(100)))
        m_queue->abandon();
}

void ProviderReadinessWatch::recheck()
{
    judge();
    const Preferences &preferences = m_state.preferences();
    // Whether anyone is signed in to the cloud is known once the stored session is read back (the
    // window does it when it opens; a tray may never open it).
    AuthSession &auth = m_state.auth();
    if (preferences.sttProvider() == STTProvider::qorCloud && auth.hasAccountService() && !auth.didRestore())
        auth.restore();
    const QStringList accounts = ProviderReadiness::accountsToCheck(
        preferences.sttProvider(), preferences.cleanupLevel(), preferences.cleanerEngine());
    const quint64 asked = ++m_asked;
    m_queue->async([store = m_keychain, box = m_postBox, accounts, asked, this] {
        QSet<QString> missing;
        for (const QString &account : accounts) {
            if (!store)
                break;
            const auto item = store->get(KeychainAccounts::service, account);
            // A keyring that did not answer proves nothing missing.
            if (item && (!item.value() || item.value()->trimmed().isEmpty()))
                missing.insert(account);
        }
        box->post([this, missing, asked] {
            if (asked != m_asked)
                return;
            m_missing = missing;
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
    // Until the stored session is read back, nobody is taken for signed out (where signing in is
    // possible at all).
    in.signedIn = auth.isSignedIn() || (in.accountService && !auth.didRestore());
    in.missingAccounts = m_missing;
    m_state.setProviderReadiness(ProviderReadiness::judge(in));
}

} // namespace murvane
