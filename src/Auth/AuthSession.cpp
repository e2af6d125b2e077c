/*
 * Keeps the one session with the sign-in service on the main thread. A stored session is read
 * through a serial keychain queue, and expiring tokens are refreshed by one shared request. Each
 * sign-in path stores its tokens through persist(), and every asynchronous answer comes back
 * through the post box. Late results are voided by the epoch, which rises on each sign-out and is
 * compared by every completion against the value it captured. The generation also rises with each
 * kept sign-in. Worker threads get a token by posting to the main thread and waiting on a
 * BlockingWait, bounded by blockingWaitLimit.
 */
#include "Auth/AuthSession.h"

#include "Auth/SupabaseAuthModels.h"
#include "Support/Log.h"

#include <QList>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace murvane {

namespace {

using Kind = SupabaseAuthError::Kind;

Failure<SupabaseAuthError> signedOutFailure()
{
    return Failure{SupabaseAuthError::of(Kind::signedOut)};
}

} // namespace

bool AuthSession::hasAccountService(const SupabaseConfig &config)
{
    // The derived base address must exist and the key must be non-blank; a key of only spaces
    // counts as none.
    return SupabaseAuthModels::base(config).hasValue() && !config.publishableKey.trimmed().isEmpty();
}

// A blocking caller of validAccessToken() waiting for the main thread's answer.
struct AuthSession::BlockingWait {
    std::mutex mutex;
    std::condition_variable settled;
    std::optional<Result<QString, AccessTokenSource::Error>> answer;

    void settle(Result<QString, AccessTokenSource::Error> result)
    {
        std::lock_guard lock(mutex);
        // Only the first answer is kept, since closeBlockingWaits() and the main thread's reply
        // may both settle one wait; the notify still runs so the waiter wakes either way.
        if (!answer)
            answer = std::move(result);
        settled.notify_all();
    }
};

// The blocking callers still waiting; the destructor answers them.
struct AuthSession::BlockingWaits {
    std::mutex mutex;
    // Once set, new blocking callers fail at once instead of registering a wait nobody would
    // answer.
    bool closed = false;
    QList<std::shared_ptr<BlockingWait>> waits;
};

// The keychain writes queued or running: what each keeps, for the log when quit cuts them off.
struct AuthSession::UnsavedWrites {
    std::mutex mutex;
    // One label per write in flight; removeOne() drops a single copy, so two writes with the same
    // label are tracked as two.
    QStringList pending;
};

// The shared refresh: every caller that asks while it runs gets its one result.
struct AuthSession::Refresh {
    // Holding the client keeps the request alive until it answers, and lets signOut() cancel it.
    std::shared_ptr<SupabaseAuthClientProtocol> client;
    QList<Done<AuthTokens>> waiters;
};

AuthSession::AuthSession(SupabaseConfig config, Keychain keychain, ClientFactory makeClient,
                         QString passwordResetPage, Clock now, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_keychain(std::move(keychain))
    , m_makeClient(std::move(makeClient))
    , m_passwordResetPage(std::move(passwordResetPage))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_postBox(std::make_shared<PostBox>(this))
    , m_blockingWaits(std::make_unique<BlockingWaits>())
    , m_unsaved(std::make_shared<UnsavedWrites>())
    , m_keychainQueue(std::make_unique<SerialQueue>(QStringLiteral("auth.keychain")))
{
}

AuthSession::~AuthSession()
{
    // The post box closes first, so no completion from the keychain queue runs on this object
    // while it is torn down; then blocked workers are released.
    m_postBox->close();
    closeBlockingWaits();
}

void AuthSession::closeBlockingWaits()
{
    std::lock_guard lock(m_blockingWaits->mutex);
    m_blockingWaits->closed = true;
    // Every worker still blocked gets a signedOut answer; a later reply from the main thread is
    // ignored by settle().
    for (const std::shared_ptr<BlockingWait> &wait : std::as_const(m_blockingWaits->waits))
        wait->settle(Failure{Error{Error::Kind::signedOut, QStringLiteral("the session is gone")}});
    m_blockingWaits->waits.clear();
}

void AuthSession::finishKeychainWork(QDeadlineTimer deadline)
{
    const auto pendingWrites = [this] {
        std::lock_guard lock(m_unsaved->mutex);
        return !m_unsaved->pending.isEmpty();
    };
    // Only writes are worth waiting for: a read (a stored session, a key) is wanted by nobody now.
    const auto grace = pendingWrites() ? std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0))
                                       : std::chrono::milliseconds(0);
    if (m_keychainQueue->waitUntilIdle(grace))
        return;
    // The keyring is waiting for the user (a prompt) or does not answer: it is not waited for,
    // and what it was still to keep is lost.
    QStringList unsaved;
    {
        std::lock_guard lock(m_unsaved->mutex);
        unsaved = m_unsaved->pending;
    }
    for (const QString &what : std::as_const(unsaved))
        Log::stt().error(QStringLiteral("quit: the keyring did not answer in time; %1 was not saved").arg(what));
    // Closing the store lets a task stuck on the keyring return; the queue then gets 100 ms more
    // before it is abandoned.
    if (m_keychain.store)
        m_keychain.store->close();
    if (!m_keychainQueue->waitUntilIdle(std::chrono::milliseconds(100)))
        m_keychainQueue->abandon();
}

template <typename T>
std::function<void(T)> AuthSession::onMain(std::function<void(T)> done)
{
    return PostBox::deliverTo(m_postBox, std::move(done));
}

void AuthSession::onQueue(std::function<void(KeychainStore &)> work, std::function<void()> then, QString saving)
{
    // The label is recorded before the task is queued, so finishKeychainWork() counts a write
    // still waiting its turn.
    if (!saving.isEmpty()) {
        std::lock_guard lock(m_unsaved->mutex);
        m_unsaved->pending.append(saving);
    }
    // The task captures copies of the store and the shared state rather than this, so it can still
    // run while the session is being destroyed; only the completion touches the object, and it
    // goes through the post box.
    m_keychainQueue->async([store = m_keychain.store, box = m_postBox, unsaved = m_unsaved, work = std::move(work),
                            then = std::move(then), saving = std::move(saving)] {
        // Without a store the work is skipped, but the label is cleared and the completion still
        // posted, so callers are always answered.
        if (store)
            work(*store);
        if (!saving.isEmpty()) {
            std::lock_guard lock(unsaved->mutex);
            unsaved->pending.removeOne(saving);
        }
        box->post(then);
    });
}

qint64 AuthSession::msecsLeft(const AuthTokens &tokens) const
{
    // Negative once expired. Example: expiresAt 10:00:30 and now 10:00:00 give 30000, which is
    // within the 60000 margin, so the token is refreshed.
    return tokens.expiresAt.toMSecsSinceEpoch() - m_now().toMSecsSinceEpoch();
}

void AuthSession::setTokens(std::optional<AuthTokens> tokens)
{
    // Equal tokens emit nothing, so installing the same values again causes no tokensChanged.
    if (tokens == m_tokens)
        return;
    m_tokens = std::move(tokens);
    emit tokensChanged();
    // The lock state depends on m_tokens, so it is re-derived after each change.
    announceSessionLocked();
}

void AuthSession::setSessionSaved(bool saved)
{
    if (saved == m_isSessionSaved)
        return;
    m_isSessionSaved = saved;
    emit isSessionSavedChanged();
}

void AuthSession::setDidRestore()
{
    if (m_didRestore)
        return;
    m_didRestore = true;
    emit didRestoreChanged();
    announceSessionLocked();
}

void AuthSession::setRestoreFailure(std::optional<int> failure)
{
    if (failure == m_restoreFailure)
        return;
    m_restoreFailure = failure;
    emit restoreFailureChanged();
    announceSessionLocked();
}

void AuthSession::announceSessionLocked()
{
    // Emits only on a real change of the derived flag, since three setters can each move it.
    if (isSessionLocked() == m_announcedLocked)
        return;
    m_announcedLocked = isSessionLocked();
    emit sessionLockedChanged();
}

namespace {

// What a read of the stored session came to: the session (none when there is none, or it is not
// readable), or why the keyring did not say.
struct StoredSession {
    std::optional<AuthTokens> tokens;
    std::optional<int> failure;
};

StoredSession readSessionItem(KeychainStore &store, const KeychainRead &how)
{
    StoredSession stored;
    // A read error records the keyring status and gives no tokens; a read that finds no item
    // leaves both empty.
    const auto item = store.read(KeychainAccounts::service, KeychainAccounts::qorCloudSession, how);
    if (!item)
        stored.failure = item.error().status;
    else if (item.value())
        stored.tokens = AuthTokens::fromStoredJson(*item.value());
    return stored;
}

} // namespace

bool AuthSession::isSessionLocked() const
{
    // Locked only when nobody is signed in, a restore has finished, and that read failed with the
    // keyring's Locked status.
    return !m_tokens && m_didRestore && m_restoreFailure == std::optional<int>(KeychainError::Locked);
}

void AuthSession::restore(std::function<void()> done, Unlock unlock)
{
    // Read once; a session the keyring kept locked is read again when someone may prompt for it.
    if (m_didRestore && !(unlock == Unlock::ask && isSessionLocked()) && !m_restoring) {
        if (done)
            done();
        return;
    }
    // One read however many ask meanwhile (the start, the window, a take): one prompt at most.
    m_restoreWaiters.append({unlock, std::move(done)});
    // A caller that arrives during a running read is only queued; that read's completion decides
    // whether it needs a prompting read of its own.
    if (!m_restoring)
        readStoredSession(unlock == Unlock::ask);
}

void AuthSession::readStoredSession(bool prompt)
{
    m_restoring = true;
    // The epoch is captured so a session read before a sign-out is not installed after it.
    const qint64 epoch = m_sessionEpoch;
    auto stored = std::make_shared<StoredSession>();
    KeychainRead how;
    how.mayPrompt = prompt;
    how.limit = m_restoreWait;
    onQueue([stored, how](KeychainStore &store) { *stored = readSessionItem(store, how); },
            [this, stored, epoch, prompt] {
                m_restoring = false;
                if (stored->failure)
                    Log::stt().notice(QStringLiteral("sign-in: the stored session could not be read (keyring status %1%2)")
                                          .arg(*stored->failure)
                                          .arg(prompt ? QString() : QStringLiteral(", no unlock prompt raised")));
                // A session installed meanwhile, such as a sign-in that finished first, keeps its
                // cleared failure.
                if (!m_tokens)
                    setRestoreFailure(stored->failure);
                // Set even when the read failed: the restore counts as done, and the user stays
                // signed out until an unlock or a retry.
                setDidRestore();
                if (stored->tokens && !m_tokens && m_sessionEpoch == epoch)
                    setTokens(*stored->tokens);
                // Whoever may have the prompt and did not get it (a quiet read was under way) gets
                // a read of their own; the others have their answer.
                QList<std::pair<Unlock, std::function<void()>>> answered;
                QList<std::pair<Unlock, std::function<void()>>> asking;
                // Example: a quiet start read finds the keyring Locked while a take asked with
                // ask; the take goes to asking and gets a prompting read, while the start's
                // callback is answered now.
                for (auto &waiting : std::exchange(m_restoreWaiters, {}))
                    (waiting.first == Unlock::ask && !prompt && isSessionLocked() ? asking : answered)
                        .append(std::move(waiting));
                // The askers are put back before the new read starts. The answered callbacks run
                // after it, so one that calls restore() sees m_restoring set and joins that read.
                m_restoreWaiters = asking;
                if (!asking.isEmpty())
                    readStoredSession(true);
                for (const auto &waiting : std::as_const(answered)) {
                    if (waiting.second)
                        waiting.second();
                }
            });
}

void AuthSession::retryRestore()
{
    // Runs only after a finished restore that failed, with nobody signed in and no retry already
    // running.
    if (!m_didRestore || !m_restoreFailure || m_tokens || m_retrying)
        return;
    m_retrying = true;
    const qint64 epoch = m_sessionEpoch;
    auto stored = std::make_shared<StoredSession>();
    onQueue([stored](KeychainStore &store) { *stored = readSessionItem(store, KeychainRead{}); },
            [this, stored, epoch] {
                m_retrying = false;
                // A sign-in or sign-out since has its own session.
                if (m_sessionEpoch != epoch || m_tokens)
                    return;
                // A read that still fails updates the reason; a clean read of no item clears it
                // and leaves the user signed out.
                setRestoreFailure(stored->failure);
                if (stored->tokens)
                    setTokens(*stored->tokens);
            });
}

void AuthSession::persist(const AuthTokens &tokens, qint64 epoch, std::function<void(bool)> done)
{
    // Tokens from before a sign-out are dropped without touching the keychain.
    if (m_sessionEpoch != epoch) {
        done(false);
        return;
    }
    auto saved = std::make_shared<bool>(false);
    onQueue(
        [tokens, saved](KeychainStore &store) {
            // Two items are written, the whole session as JSON and the bare access token under its
            // own account; saved is true only when both succeed.
            const Status<KeychainError> session =
                store.set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession);
            const Status<KeychainError> token =
                store.set(tokens.accessToken.toUtf8(), KeychainAccounts::service, KeychainAccounts::qorCloudToken);
            *saved = session && token;
            if (!*saved)
                Log::stt().error(QStringLiteral("sign-in: the keyring did not store the session (%1); it lasts until quit")
                                     .arg((session ? token : session).error().message.left(300)));
        },
        [this, tokens, epoch, saved, done = std::move(done)] {
            // A sign-out came in during the writes. Its delete went into the queue after them and
            // has removed them; deleting again here could remove a newer sign-in's items.
            if (m_sessionEpoch != epoch) {
                done(false);
                return;
            }
            // The tokens are installed even when the keyring refused them; isSessionSaved then
            // reads false and the session lasts until quit.
            setTokens(tokens);
            setSessionSaved(*saved);
            setRestoreFailure(std::nullopt);
            // A persist also counts as a finished restore, so a later restore() does not read the
            // keychain over these tokens.
            setDidRestore();
            done(true);
        },
        QStringLiteral("the signed-in session"));
}

void AuthSession::deleteStoredSession(std::function<void()> done)
{
    // Labelled as a write, so quit waits for it and logs the removal if it is cut off; both
    // removal results are ignored.
    onQueue(
        [](KeychainStore &store) {
            (void)store.remove(KeychainAccounts::service, KeychainAccounts::qorCloudSession);
            (void)store.remove(KeychainAccounts::service, KeychainAccounts::qorCloudToken);
        },
        done ? std::move(done) : std::function<void()>([] {}),
        QStringLiteral("the sign-out (the stored session was not removed)"));
}

void AuthSession::validAccessToken(Done<QString> done)
{
    restore([this, done = std::move(done)] {
        // Runs after any restore still needed, so the first take waits for the stored session.
        if (!m_tokens) {
            done(signedOutFailure());
            return;
        }
        // With more than 60 s left, the stored token is handed out without a request.
        if (msecsLeft(*m_tokens) > refreshMarginMs) {
            done(m_tokens->accessToken);
            return;
        }
        const qint64 epoch = m_sessionEpoch;
        refreshedTokens([this, done, epoch](Result<AuthTokens, SupabaseAuthError> result) {
            if (result) {
                done(result.value().accessToken);
                return;
            }
            // Local or transient failures are passed on and the session is kept; any other kind,
            // such as a refusal by the service, ends the session.
            switch (result.error().kind) {
            case Kind::badConfig:
            case Kind::rateLimited:
            case Kind::network:
            case Kind::decode:
            case Kind::unknown:
                done(Failure{result.error()});
                return;
            default:
                break;
            }
            // A refusal signs out only the session it was about: after a sign-out (and perhaps
            // a new sign-in) the late answer concerns nobody.
            if (m_sessionEpoch != epoch) {
                done(signedOutFailure());
                return;
            }
            // The caller's answer comes only after the stored items have been deleted.
            signOut([done] { done(signedOutFailure()); });
        });
    });
}

void AuthSession::refreshedTokens(Done<AuthTokens> done)
{
    // A refresh already running is joined, and this caller gets the same result as its first
    // caller.
    if (m_inFlightRefresh) {
        m_inFlightRefresh->waiters.append(std::move(done));
        return;
    }
    if (!m_tokens) {
        done(signedOutFailure());
        return;
    }
    if (msecsLeft(*m_tokens) > refreshMarginMs) {
        done(*m_tokens);
        return;
    }
    const qint64 epoch = m_sessionEpoch;
    auto refresh = std::make_shared<Refresh>();
    refresh->client = m_makeClient(m_config);
    refresh->waiters.append(std::move(done));
    m_inFlightRefresh = refresh;
    // The id tells this refresh apart from one started after a sign-out; finishRefresh() compares
    // both the id and the pointer.
    const qint64 id = ++m_inFlightRefreshID;
    refresh->client->refresh(m_tokens->refreshToken,
                    onMain<Result<AuthTokens, SupabaseAuthError>>(
                        [this, refresh, epoch, id](Result<AuthTokens, SupabaseAuthError> result) {
                            if (!result) {
                                finishRefresh(refresh, id, std::move(result));
                                return;
                            }
                            const AuthTokens tokens = result.value();
                            // Refreshed tokens go through persist(). If a sign-out came in
                            // meanwhile they are not installed, and every waiter gets signedOut.
                            persist(tokens, epoch, [this, refresh, id, tokens](bool installed) {
                                finishRefresh(refresh, id,
                                              installed ? Result<AuthTokens, SupabaseAuthError>(tokens)
                                                        : Result<AuthTokens, SupabaseAuthError>(signedOutFailure()));
                            });
                        }));
}

void AuthSession::finishRefresh(const std::shared_ptr<Refresh> &refresh, qint64 id,
                                Result<AuthTokens, SupabaseAuthError> result)
{
    // A sign-out may have let a newer refresh take the slot: leave that one alone.
    if (m_inFlightRefreshID == id && m_inFlightRefresh == refresh)
        m_inFlightRefresh.reset();
    // The client is released once answered, and the waiters are moved out before they run, so none
    // of them can append to the list being walked.
    refresh->client.reset();
    const QList<Done<AuthTokens>> waiters = std::exchange(refresh->waiters, {});
    for (const Done<AuthTokens> &waiter : waiters)
        waiter(result);
}

void AuthSession::storeOnSuccess(const std::function<void(SupabaseAuthClientProtocol &, Done<AuthTokens>)> &request,
                                 Done<Success> done)
{
    const qint64 epoch = m_sessionEpoch;
    std::shared_ptr<SupabaseAuthClientProtocol> client = m_makeClient(m_config);
    request(*client, onMain<Result<AuthTokens, SupabaseAuthError>>(
                         [this, client, epoch, done = std::move(done)](Result<AuthTokens, SupabaseAuthError> result) {
                             if (!result) {
                                 done(Failure{result.error()});
                                 return;
                             }
                             // After a sign-out the call still succeeds, but nothing is kept.
                             persist(result.value(), epoch, [this, done](bool kept) {
                                 // The generation rises only when the tokens were installed, so a
                                 // sign-in voided by a sign-out leaves it unchanged.
                                 if (kept)
                                     ++m_sessionGeneration;
                                 done(Success{});
                             });
                         }));
}

void AuthSession::signIn(const QString &email, const QString &password, Done<Success> done)
{
    const auto request = [email, password](SupabaseAuthClientProtocol &client, Done<AuthTokens> reply) {
        client.signIn(email, password, std::move(reply));
    };
    storeOnSuccess(request, std::move(done));
}

void AuthSession::completeOAuth(const QString &authCode, const QString &codeVerifier, Done<Success> done)
{
    const auto request = [authCode, codeVerifier](SupabaseAuthClientProtocol &client, Done<AuthTokens> reply) {
        client.exchangeCode(authCode, codeVerifier, std::move(reply));
    };
    storeOnSuccess(request, std::move(done));
}

void AuthSession::signInWithIdToken(OAuthProvider provider, const QString &idToken,
                                    const std::optional<QString> &accessToken, const QString &nonce, Done<Success> done)
{
    // Copies the provider, the tokens and the nonce into the request.
    const auto request = [=](SupabaseAuthClientProtocol &client, Done<AuthTokens> reply) {
        client.signInWithIdToken(provider, idToken, accessToken, nonce, std::move(reply));
    };
    storeOnSuccess(request, std::move(done));
}

void AuthSession::signUp(const QString &email, const QString &password, Done<SignUpOutcome> done)
{
    const qint64 epoch = m_sessionEpoch;
    std::shared_ptr<SupabaseAuthClientProtocol> client = m_makeClient(m_config);
    client->signUp(email, password,
                   onMain<Result<SignUpOutcome, SupabaseAuthError>>(
                       [this, client, epoch, done = std::move(done)](Result<SignUpOutcome, SupabaseAuthError> result) {
                           // Failures and outcomes other than signedIn are passed on unchanged;
                           // only a signedIn outcome's tokens are stored.
                           if (!result || result.value().kind != SignUpOutcome::Kind::signedIn) {
                               done(std::move(result));
                               return;
                           }
                           const SignUpOutcome outcome = result.value();
                           // The outcome is reported as it came even when persist() did not
                           // install it, since its bool is ignored.
                           persist(*outcome.tokens, epoch, [done, outcome](bool) { done(outcome); });
                       }));
}

void AuthSession::requestPasswordReset(const QString &email, Done<Success> done)
{
    std::shared_ptr<SupabaseAuthClientProtocol> client = m_makeClient(m_config);
    // The completion holds the client so it outlives the request.
    client->recover(email, m_passwordResetPage,
                    onMain<Result<Success, SupabaseAuthError>>(
                        [client, done = std::move(done)](Result<Success, SupabaseAuthError> result) { done(result); }));
}

Result<QUrl, SupabaseAuthError> AuthSession::authorizeURL(OAuthProvider provider, const QString &codeChallenge) const
{
    const Result<QUrl, SupabaseAuthError> endpoint = SupabaseAuthModels::endpoint(m_config, {QStringLiteral("authorize")});
    // An endpoint error from the configuration is returned unchanged.
    if (!endpoint)
        return endpoint;
    const QUrl url = SupabaseAuthModels::withQuery(
        endpoint.value(), {
                              {QStringLiteral("provider"), rawValue(provider)},
                              {QStringLiteral("redirect_to"), SupabaseAuthModels::callbackURL},
                              {QStringLiteral("code_challenge"), codeChallenge},
                              // Lower case here, unlike the "S256" Google is sent.
                              {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
                          });
    // A URL that the query values leave invalid is reported as bad configuration.
    if (!url.isValid())
        return Failure{SupabaseAuthError::of(Kind::badConfig)};
    return url;
}

void AuthSession::signOut(std::function<void()> done)
{
    // Raising the epoch first voids every completion captured before: restores, persists and
    // refresh answers still in flight.
    ++m_sessionEpoch;
    ++m_sessionGeneration;
    if (m_inFlightRefresh) {
        if (m_inFlightRefresh->client)
            m_inFlightRefresh->client->cancel();
        // The slot is cleared so the next call starts a fresh refresh; the old Refresh keeps its
        // own waiters.
        m_inFlightRefresh.reset();
    }
    setTokens(std::nullopt);
    // Signed out counts as saved, so no unsaved-session warning remains.
    setSessionSaved(true);
    setRestoreFailure(std::nullopt);
    // The delete is queued behind any persist writes still pending, so it removes their items too.
    deleteStoredSession(std::move(done));
}

void AuthSession::forgetRefusedSession(quint64 generation)
{
    // A stale generation means the refused session was already replaced or ended.
    if (generation != m_sessionGeneration || !m_tokens)
        return;
    Log::stt().notice(QStringLiteral("the cloud refused the session's token: signed out here"));
    signOut();
}

Result<QString, AccessTokenSource::Error> AuthSession::validAccessToken()
{
    // The main thread runs the session, so waiting there would never be answered; it fails at
    // once.
    if (QThread::currentThread() == thread())
        return Failure{Error{Error::Kind::refreshFailed, QStringLiteral("asked for a token on the main thread")}};
    auto wait = std::make_shared<BlockingWait>();
    {
        std::lock_guard lock(m_blockingWaits->mutex);
        // The check and the append share the lock with closeBlockingWaits(), so a wait is either
        // refused here or answered there.
        if (m_blockingWaits->closed)
            return Failure{Error{Error::Kind::signedOut, QStringLiteral("the session is gone")}};
        m_blockingWaits->waits.append(wait);
        m_postBox->post([this, wait] {
            validAccessToken([this, wait](Result<QString, SupabaseAuthError> result) {
                {
                    std::lock_guard lock(m_blockingWaits->mutex);
                    // Removed before it is settled; if closeBlockingWaits() answered it first,
                    // settle() keeps that earlier answer.
                    m_blockingWaits->waits.removeOne(wait);
                }
                if (result)
                    wait->settle(result.value());
                else if (result.error().kind == Kind::signedOut)
                    wait->settle(Failure{Error{Error::Kind::signedOut, result.error().userMessage()}});
                else
                    wait->settle(Failure{Error{Error::Kind::refreshFailed, result.error().userMessage()}});
            });
        });
    }
    // Bounded, so a worker never outlives a main thread that stopped answering (at quit).
    std::unique_lock lock(wait->mutex);
    // The predicate guards against spurious wakeups and catches an answer set before the wait
    // began.
    if (!wait->settled.wait_for(lock, blockingWaitLimit, [&] { return wait->answer.has_value(); }))
        return Failure{Error{Error::Kind::refreshFailed, QStringLiteral("no answer from the session")}};
    return *wait->answer;
}

} // namespace murvane
