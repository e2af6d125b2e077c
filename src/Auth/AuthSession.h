#pragma once
// The one owner of the user's session with the sign-in service: restores it from the keychain
// the first time it is needed, hands out a valid access token (one refresh at a time, a minute
// before expiry), runs the sign-in paths, stores each new session and signs out. Lives on the
// main thread; every completion arrives there. A sign-out voids late results through an epoch.

#include "Auth/AccessTokenSource.h"
#include "Auth/AuthTokens.h"
#include "Auth/OAuthProvider.h"
#include "Support/PostBox.h"
#include "Auth/SupabaseAuthClientProtocol.h"
#include "Auth/SupabaseConfig.h"
#include "Support/KeychainStore.h"
#include "Support/SerialQueue.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class AuthSession final : public QObject, public AccessTokenSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthSession)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY tokensChanged)
    Q_PROPERTY(bool didRestore READ didRestore NOTIFY didRestoreChanged)
    Q_PROPERTY(QString email READ email NOTIFY tokensChanged)
    // False while the session in use could not be stored in the keyring (locked, prompt dismissed,
    // no Secret Service): it works until quit, and the user signs in again after.
    Q_PROPERTY(bool isSessionSaved READ isSessionSaved NOTIFY isSessionSavedChanged)
    // A stored session the keyring keeps locked: the user is signed in once it is unlocked.
    Q_PROPERTY(bool isSessionLocked READ isSessionLocked NOTIFY sessionLockedChanged)

public:
    using ClientFactory = std::function<std::shared_ptr<SupabaseAuthClientProtocol>(const SupabaseConfig &)>;
    using Clock = std::function<QDateTime()>;
    template <typename T>
    using Done = std::function<void(Result<T, SupabaseAuthError>)>;

    // A token with this much time left or less is refreshed before it is handed out.
    static constexpr qint64 refreshMarginMs = 60'000;
    // The longest a blocking validAccessToken() waits: a refresh's request plus the keychain.
    static constexpr std::chrono::seconds blockingWaitLimit{60};

    // `passwordResetPage` is where the reset mail's link leads. `now` may be empty (system clock).
    AuthSession(SupabaseConfig config, Keychain keychain, ClientFactory makeClient, QString passwordResetPage,
                Clock now = {}, QObject *parent = nullptr);
    ~AuthSession() override; // runs the keychain writes already queued; drops pending completions

    // At quit, as it begins: blocking token requests are answered at once (signed out) and later
    // ones refused, so no worker waits for a main thread that is about to stop answering.
    void closeBlockingWaits();
    // At quit, last: lets the keychain writes still queued run until `deadline`, then closes the
    // keychain (a prompt still up goes away) and logs what was not saved. Blocks until then.
    void finishKeychainWork(QDeadlineTimer deadline);

    const SupabaseConfig &config() const { return m_config; }
    // A usable project address and a publishable key: without them this build cannot sign in.
    static bool hasAccountService(const SupabaseConfig &config);
    bool hasAccountService() const { return hasAccountService(m_config); }
    const std::optional<AuthTokens> &tokens() const { return m_tokens; }
    bool isSignedIn() const { return m_tokens.has_value(); }
    bool didRestore() const { return m_didRestore; }
    bool isSessionSaved() const { return m_isSessionSaved; }
    bool isSessionLocked() const;
    QString email() const { return m_tokens ? m_tokens->email.value_or(QString()) : QString(); }

    // Whether a read may raise the keyring's unlock prompt, which takes the keyboard: only for
    // something the user asked for (a take, opening the window, signing in), never at a login start
    // or for a status.
    enum class Unlock { ask, never };
    // Looks at the stored session once; `done` (optional) runs when that is settled. With `ask`, a
    // session in a locked keyring raises the unlock prompt, waited for up to `restoreWait` (then
    // left up for the user to answer), also when an earlier read found it locked; with `never` it
    // stays locked. Then, as when no keyring answers, the session is restored as signed out and
    // restoreFailure() says why.
    void restore(std::function<void()> done = {}, Unlock unlock = Unlock::ask);
    // Why the stored session could not be read back (Locked, Unavailable: no keyring service,
    // NoAnswer …); none once it was read, or while nobody has asked.
    std::optional<int> restoreFailure() const { return m_restoreFailure; }
    // After a keyring change: a session the keyring could not hand over is looked for again,
    // without a prompt, unless someone signed in meanwhile.
    void retryRestore();
    // How long the restore waits for an unlock prompt.
    void setRestoreWait(std::chrono::milliseconds wait) { m_restoreWait = wait; }
    void validAccessToken(Done<QString> done);
    void signIn(const QString &email, const QString &password, Done<Success> done);
    void signUp(const QString &email, const QString &password, Done<SignUpOutcome> done);
    void requestPasswordReset(const QString &email, Done<Success> done);
    Result<QUrl, SupabaseAuthError> authorizeURL(OAuthProvider provider, const QString &codeChallenge) const;
    void completeOAuth(const QString &authCode, const QString &codeVerifier, Done<Success> done);
    void signInWithIdToken(OAuthProvider provider, const QString &idToken, const std::optional<QString> &accessToken,
                           const QString &nonce, Done<Success> done);
    // Forgets the session here and in the keychain; the service's own session is not revoked.
    void signOut(std::function<void()> done = {});
    // Changes with every sign-in and sign-out (not with a refresh): which session a take used.
    quint64 sessionGeneration() const { return m_sessionGeneration; }
    // The cloud refused the token of the session current at `generation`: it is forgotten as by
    // signing out, so the account row offers the sign-in again. A session begun since stays.
    void forgetRefusedSession(quint64 generation);

    // For worker threads (the cloud clients): blocks until validAccessToken() answers. Fails at
    // once on the main thread, which must never wait.
    Result<QString, AccessTokenSource::Error> validAccessToken() override;

signals:
    void tokensChanged();
    void didRestoreChanged();
    void restoreFailureChanged();
    void isSessionSavedChanged();
    // isSessionLocked() moved; said once the session's other state has settled with it.
    void sessionLockedChanged();

private:
    struct Refresh;
    struct BlockingWait;
    struct BlockingWaits;

    qint64 msecsLeft(const AuthTokens &tokens) const;
    void setTokens(std::optional<AuthTokens> tokens);
    void setDidRestore();
    void setRestoreFailure(std::optional<int> failure);
    void setSessionSaved(bool saved);
    void announceSessionLocked();
    void readStoredSession(bool prompt);
    void persist(const AuthTokens &tokens, qint64 epoch, std::function<void(bool)> done);
    void deleteStoredSession(std::function<void()> done);
    void refreshedTokens(Done<AuthTokens> done);
    void finishRefresh(const std::shared_ptr<Refresh> &refresh, qint64 id, Result<AuthTokens, SupabaseAuthError> result);
    // Runs a sign-in path's request and stores its tokens unless a sign-out came in meanwhile.
    void storeOnSuccess(const std::function<void(SupabaseAuthClientProtocol &, Done<AuthTokens>)> &request,
                        Done<Success> done);
    // Wraps `done` so it runs on this object's thread, and not at all once the session is gone.
    template <typename T>
    std::function<void(T)> onMain(std::function<void(T)> done);
    // `saving` names what a write keeps, for the log when quit cuts it off; empty for a read.
    void onQueue(std::function<void(KeychainStore &)> work, std::function<void()> then, QString saving = {});

    const SupabaseConfig m_config;
    const Keychain m_keychain;
    const ClientFactory m_makeClient;
    const QString m_passwordResetPage;
    const Clock m_now;

    std::optional<AuthTokens> m_tokens;
    bool m_didRestore = false;
    std::optional<int> m_restoreFailure;
    bool m_announcedLocked = false;
    bool m_retrying = false;
    bool m_restoring = false;
    // Who waits on the read, and whether each may have the keyring prompt.
    QList<std::pair<Unlock, std::function<void()>>> m_restoreWaiters;
    std::chrono::milliseconds m_restoreWait{30000};
    bool m_isSessionSaved = true;
    std::shared_ptr<Refresh> m_inFlightRefresh;
    qint64 m_inFlightRefreshID = 0;
    qint64 m_sessionEpoch = 0;
    quint64 m_sessionGeneration = 0;

    std::shared_ptr<PostBox> m_postBox;
    std::unique_ptr<BlockingWaits> m_blockingWaits;
    struct UnsavedWrites;
    const std::shared_ptr<UnsavedWrites> m_unsaved;
    // Last: destroyed first, so queued keychain writes finish while the rest still stands.
    std::unique_ptr<SerialQueue> m_keychainQueue;
};

} // namespace murvane
