/*
 * Drives the auth session through sign-in, sign-up, password reset, OAuth, token refresh and
 * sign-out against a fake auth server over a real HTTP client. The session uses an in-memory
 * keychain and a clock the test sets by hand. init builds a fresh temp home, log sink, server with
 * one user and keychain for each test, and cleanup checks that no logged line carries a secret.
 * Held HTTP replies and a gated keychain let tests land a sign-out in the middle of a refresh,
 * restore or sign-in, to show that stale work never overwrites a newer session. Answer stores each
 * asynchronous result so the QTRY macros can poll for it.
 */
#include "Auth/AuthSession.h"
#include "Auth/PKCE.h"
#include "Auth/SupabaseAuthClient.h"
#include "Auth/SupabaseAuthModels.h"
#include "Network/HttpClient.h"
#include "Support/Log.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include <future>

using namespace murvane;
using Kind = SupabaseAuthError::Kind;
using Error = SupabaseAuthError;

namespace {

// Milliseconds allowed for each asynchronous wait.
constexpr int waitMs = 10'000;

// A keychain whose calls can be held, to land a sign-out in the middle of a read or write.
class GatedKeychainStore final : public KeychainStore {
public:
    // Every call first passes the gate, blocking while holding is on, and then forwards to the
    // in-memory store; get and remove work the same way.
    Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) override
    {
        pass();
        return m_store.set(data, service, account);
    }
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override
    {
        pass();
        return m_store.get(service, account);
    }
    Status<KeychainError> remove(const QString &service, const QString &account) override
    {
        pass();
        return m_store.remove(service, account);
    }

    // Turning holding off wakes every call blocked in pass. Turning it on only stops calls that
    // reach pass afterwards.
    void setHolding(bool holding)
    {
        std::lock_guard lock(m_mutex);
        m_holding = holding;
        m_changed.notify_all();
    }
    // Number of calls currently inside pass. Tests poll it to learn that a session step has
    // reached the keychain and is blocked there.
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    // The caller counts as waiting for as long as it is blocked. The predicate rechecks m_holding,
    // so a spurious wake-up while holding stays blocked.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait(lock, [this] { return !m_holding; });
        --m_waiting;
    }

    InMemoryKeychainStore m_store;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    int m_waiting = 0;
};

// Collects the answer of one asynchronous session call.
template <typename T>
struct Answer {
    // The slot is shared, so every copy of an Answer and every callback made from it write to and
    // read the same result. The callback still has somewhere to write after the Answer that made
    // it is gone.
    std::shared_ptr<std::optional<Result<T, SupabaseAuthError>>> value = std::make_shared<std::optional<Result<T, SupabaseAuthError>>>();
    AuthSession::Done<T> callback() const
    {
        return [value = value](Result<T, SupabaseAuthError> result) { *value = std::move(result); };
    }
    bool arrived() const { return value->has_value(); }
    // Valid only once arrived is true; before that it dereferences an empty optional.
    const Result<T, SupabaseAuthError> &result() const { return **value; }
};

std::optional<QByteArray> item(KeychainStore &store, const QString &account)
{
    const auto got = store.get(KeychainAccounts::service, account);
    // A failed read and a missing item both come back as nullopt, so tests cannot tell the two
    // apart here.
    return got ? got.value() : std::nullopt;
}

} // namespace

class AuthSessionTest : public QObject {
    Q_OBJECT

private:
    // Passing a store replaces m_store, so later makeSession calls without an argument use that
    // store too. The clock lambda reads m_now on every call, which lets a test move time after the
    // session exists.
    std::unique_ptr<AuthSession> makeSession(std::shared_ptr<KeychainStore> store = {})
    {
        if (store)
            m_store = std::move(store);
        return std::make_unique<AuthSession>(
            m_server->config(), Keychain{m_store},
            [this](const SupabaseConfig &config) { return std::make_shared<SupabaseAuthClient>(config, *m_http); },
            QStringLiteral("https://site.example/reset-password"), [this] { return m_now; });
    }

    // Signs in as the server's user and waits until the session is stored.
    void signIn(AuthSession &session)
    {
        // The helper fails the test through QVERIFY if sign-in times out or returns an error.
        Answer<Success> done;
        session.signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"), done.callback());
        QTRY_VERIFY_WITH_TIMEOUT(done.arrived(), waitMs);
        QVERIFY(done.result());
    }

    std::unique_ptr<test::TempHome> m_home;
    std::shared_ptr<test::RecordingLogSink> m_log;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<test::FakeAuthServer> m_server;
    std::shared_ptr<KeychainStore> m_store;
    QDateTime m_now;
    QDateTime m_expiry;

private slots:
    void init();
    void cleanup();

    void signInStoresTheSessionAndSurvivesARestart();
    void signUpOutcomes();
    void failedSignInChangesNothing();
    void passwordReset();
    void oauthPaths();
    void refreshMargin_data();
    void refreshMargin();
    void concurrentCallersShareOneRefresh();
    void refreshFailures_data();
    void refreshFailures();
    void signOutDuringRefreshVoidsIt();
    void voidedRefreshNeverTouchesANewerSession();
    void signOutDuringRestore();
    void signInFinishingAfterSignOutKeepsNothing();
    void signOutThenSignInLandInOrder();
    void unreadableStoredSession();
    void authorizeURL();
    void blockingTokenForWorkers();
};

void AuthSessionTest::init()
{
    m_home = std::make_unique<test::TempHome>();
    m_log = std::make_shared<test::RecordingLogSink>();
    // The sink is installed per test, so cleanup inspects only this test's lines.
    Log::setSystemSink(m_log);
    m_http = std::make_unique<HttpClient>();
    m_server = std::make_unique<test::FakeAuthServer>();
    QVERIFY(m_server->listen());
    m_server->addUser(QStringLiteral("a@b.c"), QStringLiteral("password1"));
    // A fixed clock. The server's tokens expire one hour after it, so refresh tests move m_now
    // relative to m_expiry.
    m_now = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    m_expiry = m_now.addSecs(3600);
    m_server->setExpiresAt(m_expiry);
    m_store = std::make_shared<InMemoryKeychainStore>();
}

void AuthSessionTest::cleanup()
{
    // No line of the session's work may carry a secret.
    const QString token = m_server->lastAccessToken();
    for (const auto &entry : m_log->entries()) {
        // Besides the password and anything containing refresh-, the first 40 characters of the
        // last access token must not appear. When no token was issued, that check is skipped.
        QVERIFY2(!entry.message.contains("password1") && !entry.message.contains("refresh-")
                     && (token.isEmpty() || !entry.message.contains(token.left(40))),
                 qPrintable(entry.message));
    }
    m_server.reset();
    m_http.reset();
    Log::setSystemSink(nullptr);
    m_home.reset();
}

void AuthSessionTest::signInStoresTheSessionAndSurvivesARestart()
{
    {
        auto session = makeSession();
        QSignalSpy tokensChanged(session.get(), &AuthSession::tokensChanged);
        signIn(*session);
        QVERIFY(session->isSignedIn());
        // A sign-in alone makes didRestore true, even though restore was never called.
        QVERIFY(session->didRestore());
        QCOMPARE(session->email(), QStringLiteral("a@b.c"));
        QCOMPARE(session->tokens()->expiresAt, m_expiry);
        // A sign-in emits tokensChanged exactly once.
        QCOMPARE(tokensChanged.count(), 1);
        QCOMPARE(item(*m_store, KeychainAccounts::qorCloudToken), std::optional(m_server->lastAccessToken().toUtf8()));
        // The stored session item reads back into tokens equal to those the session holds.
        QCOMPARE(AuthTokens::fromStoredJson(*item(*m_store, KeychainAccounts::qorCloudSession)), session->tokens());
    }
    // A new process: nothing until restored, then the same session without a request.
    auto restarted = makeSession();
    // A new session does not touch the keychain on construction; the first validAccessToken loads
    // the stored session.
    QVERIFY(!restarted->didRestore());
    QVERIFY(!restarted->isSignedIn());
    Answer<QString> token;
    restarted->validAccessToken(token.callback());
    QTRY_VERIFY_WITH_TIMEOUT(token.arrived(), waitMs);
    QCOMPARE(token.result().value(), m_server->lastAccessToken());
    QVERIFY(restarted->didRestore());
    QCOMPARE(restarted->email(), QStringLiteral("a@b.c"));
    // The single request is the earlier sign-in, so the restored token cost no request.
    QCOMPARE(m_server->http().requestCount(), 1);
}

void AuthSessionTest::signUpOutcomes()
{
    auto session = makeSession();
    m_server->setSignUpNeedsConfirmation(true);
    Answer<SignUpOutcome> pending;
    session->signUp(QStringLiteral("new@b.c"), QStringLiteral("password2"), pending.callback());
    QTRY_VERIFY_WITH_TIMEOUT(pending.arrived(), waitMs);
    // With confirmation required, the outcome is confirmationRequired and no session is stored.
    QCOMPARE(pending.result().value(), SignUpOutcome::confirmationRequired());
    QVERIFY(!session->isSignedIn());
    QVERIFY(!item(*m_store, KeychainAccounts::qorCloudSession));

    m_server->setSignUpNeedsConfirmation(false);
    Answer<SignUpOutcome> signedIn;
    session->signUp(QStringLiteral("other@b.c"), QStringLiteral("password3"), signedIn.callback());
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.arrived(), waitMs);
    QCOMPARE(signedIn.result().value().kind, SignUpOutcome::Kind::signedIn);
    // isSignedIn is polled rather than checked once, leaving room for the session to settle after
    // the answer arrives.
    QTRY_VERIFY(session->isSignedIn());
    QCOMPARE(session->email(), QStringLiteral("other@b.c"));
    QVERIFY(item(*m_store, KeychainAccounts::qorCloudSession));

    Answer<SignUpOutcome> again;
    session->signUp(QStringLiteral("a@b.c"), QStringLiteral("password4"), again.callback());
    QTRY_VERIFY_WITH_TIMEOUT(again.arrived(), waitMs);
    QCOMPARE(again.result().error(), Error::of(Kind::userAlreadyExists));

    Answer<SignUpOutcome> weak;
    session->signUp(QStringLiteral("weak@b.c"), QStringLiteral("short"), weak.callback());
    QTRY_VERIFY_WITH_TIMEOUT(weak.arrived(), waitMs);
    // The password short has 5 characters, under the 8 the server's message asks for.
    QCOMPARE(weak.result().error().userMessage(), QStringLiteral("Password should be at least 8 characters."));
}

void AuthSessionTest::failedSignInChangesNothing()
{
    auto session = makeSession();
    signIn(*session);
    const auto before = session->tokens();
    const auto storedBefore = item(*m_store, KeychainAccounts::qorCloudSession);

    Answer<Success> wrong;
    session->signIn(QStringLiteral("a@b.c"), QStringLiteral("wrong-password"), wrong.callback());
    QTRY_VERIFY_WITH_TIMEOUT(wrong.arrived(), waitMs);
    QCOMPARE(wrong.result().error(), Error::of(Kind::invalidCredentials));

    // The next reply is dropped, which the session must report as a network error.
    m_server->http().enqueue(test::ScriptedReply::dropped());
    Answer<Success> unreachable;
    session->signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"), unreachable.callback());
    QTRY_VERIFY_WITH_TIMEOUT(unreachable.arrived(), waitMs);
    QCOMPARE(unreachable.result().error(), Error::of(Kind::network));

    // After both failures the in-memory tokens and the stored item are exactly as they were after
    // the good sign-in.
    QCOMPARE(session->tokens(), before);
    QCOMPARE(item(*m_store, KeychainAccounts::qorCloudSession), storedBefore);
}

void AuthSessionTest::passwordReset()
{
    auto session = makeSession();
    Answer<Success> done;
    // The address is passed with spaces and capitals, and only the request count and redirect are
    // checked.
    session->requestPasswordReset(QStringLiteral(" A@B.c "), done.callback());
    QTRY_VERIFY_WITH_TIMEOUT(done.arrived(), waitMs);
    QVERIFY(done.result());
    QCOMPARE(m_server->count("/auth/v1/recover"), 1);
    // The recover call is the only request in this test, so it is the first one recorded.
    const auto request = m_server->http().requests().first();
    QCOMPARE(QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("redirect_to"),
             QStringLiteral("https://site.example/reset-password"));
    QVERIFY(!session->isSignedIn());

    // A 429 reply carrying the rate-limit error code maps to rateLimited.
    m_server->http().enqueue(test::ScriptedReply::json(R"({"error_code":"over_email_send_rate_limit"})", 429));
    Answer<Success> limited;
    session->requestPasswordReset(QStringLiteral("a@b.c"), limited.callback());
    QTRY_VERIFY_WITH_TIMEOUT(limited.arrived(), waitMs);
    QCOMPARE(limited.result().error(), Error::of(Kind::rateLimited));
}

void AuthSessionTest::oauthPaths()
{
    auto session = makeSession();
    // The code is bound to the challenge of verifier-1, so completing it with any other verifier
    // is refused and nothing is signed in.
    m_server->addAuthCode(QStringLiteral("code-1"), PKCE::challenge(QStringLiteral("verifier-1")), QStringLiteral("apple@b.c"));
    Answer<Success> badVerifier;
    session->completeOAuth(QStringLiteral("code-1"), QStringLiteral("other"), badVerifier.callback());
    QTRY_VERIFY_WITH_TIMEOUT(badVerifier.arrived(), waitMs);
    QCOMPARE(badVerifier.result().error(), Error::of(Kind::oauthFlowFailed));
    QVERIFY(!session->isSignedIn());

    Answer<Success> apple;
    session->completeOAuth(QStringLiteral("code-1"), QStringLiteral("verifier-1"), apple.callback());
    QTRY_VERIFY_WITH_TIMEOUT(apple.arrived(), waitMs);
    QVERIFY(apple.result());
    QCOMPARE(session->email(), QStringLiteral("apple@b.c"));

    // The id token is tied to the raw nonce, which signInWithIdToken passes along with the tokens.
    m_server->addIdToken(QStringLiteral("google-id"), QStringLiteral("g@b.c"), QStringLiteral("raw-nonce"));
    Answer<Success> google;
    session->signInWithIdToken(OAuthProvider::google, QStringLiteral("google-id"), QStringLiteral("google-access"),
                               QStringLiteral("raw-nonce"), google.callback());
    QTRY_VERIFY_WITH_TIMEOUT(google.arrived(), waitMs);
    QVERIFY(google.result());
    QCOMPARE(session->email(), QStringLiteral("g@b.c"));
    QCOMPARE(item(*m_store, KeychainAccounts::qorCloudToken), std::optional(m_server->lastAccessToken().toUtf8()));
}

// Each row sets the clock msecsLeft milliseconds before expiry. With 60 001 ms left the token is
// kept; at exactly 60 000 ms or after expiry it is refreshed, so the 60 s margin includes its
// edge.
void AuthSessionTest::refreshMargin_data()
{
    QTest::addColumn<qint64>("msecsLeft");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("60.001 s left") << qint64(60'001) << false;
    QTest::newRow("exactly 60 s left") << qint64(60'000) << true;
    QTest::newRow("expired") << qint64(-5'000) << true;
}

void AuthSessionTest::refreshMargin()
{
    QFETCH(qint64, msecsLeft);
    QFETCH(bool, refreshed);
    auto session = makeSession();
    signIn(*session);
    const QString first = session->tokens()->accessToken;
    // For example, msecsLeft 60 000 puts now 60 s before expiry, which must cause exactly one
    // refresh_token request.
    m_now = m_expiry.addMSecs(-msecsLeft);
    // Refreshed tokens get an expiry an hour later, so they count as fresh afterwards.
    m_server->setExpiresAt(m_expiry.addSecs(3600));

    Answer<QString> token;
    session->validAccessToken(token.callback());
    QTRY_VERIFY_WITH_TIMEOUT(token.arrived(), waitMs);
    QCOMPARE(m_server->count("/auth/v1/token", "refresh_token"), refreshed ? 1 : 0);
    QCOMPARE(token.result().value(), refreshed ? m_server->lastAccessToken() : first);
    QCOMPARE(token.result().value() != first, refreshed);
    // A refresh rewrites both items.
    QCOMPARE(item(*m_store, KeychainAccounts::qorCloudToken), std::optional(token.result().value().toUtf8()));
}

void AuthSessionTest::concurrentCallersShareOneRefresh()
{
    auto session = makeSession();
    signIn(*session);
    // 30 s left is inside the refresh margin.
    m_now = m_expiry.addSecs(-30);
    m_server->setExpiresAt(m_expiry.addSecs(3600));
    // The refresh request is held at the server, so all four callers ask while it is still in
    // flight.
    m_server->http().setHolding(true);

    // Copies made by the loops share each entry's slot, so the callbacks fill the answers kept in
    // the list.
    QList<Answer<QString>> answers(4);
    for (const Answer<QString> &answer : answers)
        session->validAccessToken(answer.callback());
    // Only one held request while four callers wait shows that the session sent a single refresh.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().heldCount(), 1, waitMs);
    m_server->http().setHolding(false);
    for (const Answer<QString> &answer : answers) {
        QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), waitMs);
        QCOMPARE(answer.result().value(), m_server->lastAccessToken());
    }
    QCOMPARE(m_server->count("/auth/v1/token", "refresh_token"), 1);

    // Fresh again: no further request.
    Answer<QString> later;
    session->validAccessToken(later.callback());
    QTRY_VERIFY_WITH_TIMEOUT(later.arrived(), waitMs);
    // The refreshed token is an hour from expiry, so this call is served without a request.
    QCOMPARE(m_server->count("/auth/v1/token", "refresh_token"), 1);
}

// Each row names a way the refresh fails, the error the caller gets and whether the session is
// dropped. A refused token, invalid_grant or an empty stored refresh token signs out; network,
// rate-limit and decode failures keep the session and its stored item.
void AuthSessionTest::refreshFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<SupabaseAuthError>("error");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("refused refresh token") << "revoked" << Error::of(Kind::signedOut) << true;
    QTest::newRow("invalid_grant") << "invalid_grant" << Error::of(Kind::signedOut) << true;
    QTest::newRow("empty stored refresh token") << "empty" << Error::of(Kind::signedOut) << true;
    QTest::newRow("unreachable") << "drop" << Error::of(Kind::network) << false;
    QTest::newRow("rate limited") << "429" << Error::of(Kind::rateLimited) << false;
    QTest::newRow("garbled 200") << "garbled" << Error::of(Kind::decode) << false;
}

void AuthSessionTest::refreshFailures()
{
    QFETCH(QString, how);
    QFETCH(SupabaseAuthError, error);
    QFETCH(bool, signedOut);
    if (how == "empty") {
        // A stored session with an empty refresh token, written before the session exists so that
        // it is loaded from the keychain instead of signed in.
        AuthTokens stored{test::makeJwt("u", QStringLiteral("a@b.c"), m_expiry), QString(), m_expiry, "u", QStringLiteral("a@b.c")};
        QVERIFY(m_store->set(stored.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession));
    }
    auto session = makeSession();
    if (how != "empty")
        signIn(*session);
    const auto storedBefore = item(*m_store, KeychainAccounts::qorCloudSession);
    // 10 s before expiry is inside the margin, so validAccessToken must try a refresh.
    m_now = m_expiry.addSecs(-10);
    if (how == "revoked")
        m_server->revokeRefreshTokens();
    else if (how == "invalid_grant")
        m_server->http().enqueue(test::ScriptedReply::json(R"({"error":"invalid_grant","error_description":"x"})", 400));
    else if (how == "drop")
        m_server->http().enqueue(test::ScriptedReply::dropped());
    else if (how == "429")
        m_server->http().enqueue(test::ScriptedReply::json("{}", 429));
    else if (how == "garbled")
        m_server->http().enqueue(test::ScriptedReply::json("<html>"));
    // Taken after sign-in, so only the refresh attempt is counted.
    const int requestsBefore = m_server->http().requestCount();

    Answer<QString> token;
    session->validAccessToken(token.callback());
    QTRY_VERIFY_WITH_TIMEOUT(token.arrived(), waitMs);
    QCOMPARE(token.result().error(), error);
    // The empty refresh token fails without any request; every other row makes exactly one.
    QCOMPARE(m_server->http().requestCount() - requestsBefore, how == "empty" ? 0 : 1);
    QCOMPARE(session->isSignedIn(), !signedOut);
    if (signedOut) {
        // Polled because the items may be deleted after the answer arrives.
        QTRY_VERIFY(!item(*m_store, KeychainAccounts::qorCloudSession));
        QVERIFY(!item(*m_store, KeychainAccounts::qorCloudToken));
    } else {
        QCOMPARE(item(*m_store, KeychainAccounts::qorCloudSession), storedBefore);
    }
}

void AuthSessionTest::signOutDuringRefreshVoidsIt()
{
    auto session = makeSession();
    signIn(*session);
    m_now = m_expiry.addSecs(-10);
    m_server->http().setHolding(true);
    Answer<QString> token;
    session->validAccessToken(token.callback());
    // The refresh request is now held at the server.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().heldCount(), 1, waitMs);

    bool signedOut = false;
    session->signOut([&] { signedOut = true; });
    // Sign-out clears the signed-in state before its callback and before the held refresh returns.
    QVERIFY(!session->isSignedIn()); // at once
    QTRY_VERIFY_WITH_TIMEOUT(signedOut, waitMs);
    // The refresh reply is released only after the sign-out has finished.
    m_server->http().setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(token.arrived(), waitMs);
    // The refresh reply that arrives after sign-out is reported as an error, not as a token.
    QVERIFY(!token.result());
    // The wait gives any late step of the voided refresh time to run before checking that nothing
    // came back.
    QTest::qWait(100);
    QVERIFY(!session->isSignedIn());
    QVERIFY(!item(*m_store, KeychainAccounts::qorCloudSession));
    QVERIFY(!item(*m_store, KeychainAccounts::qorCloudToken));
}

void AuthSessionTest::voidedRefreshNeverTouchesANewerSession()
{
    // A refresh is being stored when the user signs out and at once signs in again.
    auto gate = std::make_shared<GatedKeychainStore>();
    auto session = makeSession(gate);
    signIn(*session);
    m_now = m_expiry.addSecs(-10);
    // With the keychain held, the refresh blocks at its first keychain call; waiting reaching 1
    // shows it got there.
    gate->setHolding(true);
    Answer<QString> token;
    session->validAccessToken(token.callback());
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, waitMs);
    session->signOut();
    Answer<Success> again;
    session->signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"), again.callback());
    // A second password grant shows that the new sign-in reached the server while the refresh is
    // still blocked at the keychain.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->count("/auth/v1/token", "password"), 2, waitMs);
    const QString newer = m_server->lastAccessToken();
    QTest::qWait(100);
    gate->setHolding(false);

    QTRY_VERIFY_WITH_TIMEOUT(token.arrived() && again.arrived(), waitMs);
    // The voided refresh reports signedOut to its caller.
    QCOMPARE(token.result().error(), Error::of(Kind::signedOut));
    QTest::qWait(100);
    // The voided refresh neither signs out the new session nor deletes its items.
    QVERIFY(session->isSignedIn());
    QCOMPARE(session->tokens()->accessToken, newer);
    QCOMPARE(item(*gate, KeychainAccounts::qorCloudToken), std::optional(newer.toUtf8()));
    QCOMPARE(AuthTokens::fromStoredJson(*item(*gate, KeychainAccounts::qorCloudSession)), session->tokens());
}

void AuthSessionTest::signOutDuringRestore()
{
    {
        auto first = makeSession();
        signIn(*first);
    }
    auto gate = std::make_shared<GatedKeychainStore>();
    // The stored session from the first session is copied into the gate's own store, so the new
    // session has something to restore.
    auto stored = m_store;
    QVERIFY(gate->set(*item(*stored, KeychainAccounts::qorCloudSession), KeychainAccounts::service,
                      KeychainAccounts::qorCloudSession));
    auto session = makeSession(gate);
    gate->setHolding(true);
    bool restored = false;
    session->restore([&] { restored = true; });
    // restore is blocked in its keychain read when the sign-out is issued.
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, waitMs);
    session->signOut();
    gate->setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(restored, waitMs);
    // restore still completes and didRestore is true, but the sign-out wins and the session read
    // back is not applied.
    QVERIFY(session->didRestore());
    QVERIFY(!session->isSignedIn());
}

void AuthSessionTest::signInFinishingAfterSignOutKeepsNothing()
{
    auto session = makeSession();
    m_server->http().setHolding(true);
    Answer<Success> done;
    session->signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"), done.callback());
    // The sign-in request is held at the server, so the sign-out lands before its reply.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().heldCount(), 1, waitMs);
    session->signOut();
    m_server->http().setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(done.arrived(), waitMs);
    // The sign-in callback still reports success, but no tokens are kept or stored.
    QVERIFY(done.result()); // returns normally …
    QTest::qWait(100);
    QVERIFY(!session->isSignedIn()); // … but keeps nothing
    QVERIFY(!item(*m_store, KeychainAccounts::qorCloudSession));
    QVERIFY(!item(*m_store, KeychainAccounts::qorCloudToken));
}

void AuthSessionTest::signOutThenSignInLandInOrder()
{
    // The delete of a sign-out and the writes of the next sign-in go through one queue: the
    // keychain ends with the new session, whatever the threads' timing.
    auto gate = std::make_shared<GatedKeychainStore>();
    auto session = makeSession(gate);
    signIn(*session);
    gate->setHolding(true);
    session->signOut();
    Answer<Success> again;
    session->signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"), again.callback());
    // The second password grant shows that the new sign-in reached the server while the sign-out's
    // delete is still held at the keychain.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->count("/auth/v1/token", "password") == 2, waitMs);
    QTest::qWait(100);
    gate->setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(again.arrived(), waitMs);
    QTRY_VERIFY(session->isSignedIn());
    // Once released, the keychain holds the new sign-in's token, not an empty item left by the
    // earlier delete.
    QCOMPARE(item(*gate, KeychainAccounts::qorCloudToken), std::optional(m_server->lastAccessToken().toUtf8()));
}

void AuthSessionTest::unreadableStoredSession()
{
    // An item that is not valid JSON takes the place of a stored session.
    QVERIFY(m_store->set("not json", KeychainAccounts::service, KeychainAccounts::qorCloudSession));
    auto session = makeSession();
    QSignalSpy didRestore(session.get(), &AuthSession::didRestoreChanged);
    Answer<QString> token;
    session->validAccessToken(token.callback());
    QTRY_VERIFY_WITH_TIMEOUT(token.arrived(), waitMs);
    QCOMPARE(token.result().error(), Error::of(Kind::signedOut));
    // didRestoreChanged fires once even though nothing could be read.
    QCOMPARE(didRestore.count(), 1);
    QVERIFY(!session->isSignedIn());
    // Left in place until a sign-in replaces it or a sign-out deletes it.
    QCOMPARE(item(*m_store, KeychainAccounts::qorCloudSession), std::optional(QByteArray("not json")));
    // An unreadable item leads to signedOut without any request to the server.
    QCOMPARE(m_server->http().requestCount(), 0);
}

void AuthSessionTest::authorizeURL()
{
    auto session = makeSession();
    // The challenge has only unreserved characters, so the fully encoded URL can be compared with
    // a literal.
    const auto url = session->authorizeURL(OAuthProvider::apple, QStringLiteral("chal_lenge-1"));
    QVERIFY(url);
    QCOMPARE(url.value().toString(QUrl::FullyEncoded),
             m_server->config().projectURL + QStringLiteral("/auth/v1/authorize?provider=apple"
                                                            "&redirect_to=murvane://auth-callback"
                                                            "&code_challenge=chal_lenge-1&code_challenge_method=s256"));
    // A config with an empty second field and no client factory; authorizeURL must fail with
    // badConfig rather than build a URL.
    AuthSession unconfigured({QStringLiteral("http://auth.example"), QString()}, Keychain{m_store}, {}, QString());
    QCOMPARE(unconfigured.authorizeURL(OAuthProvider::google, "c").error(), Error::of(Kind::badConfig));
}

void AuthSessionTest::blockingTokenForWorkers()
{
    // Held by a shared_ptr because refreshCallback is given the session as one.
    auto session = std::shared_ptr<AuthSession>(makeSession().release());
    signIn(*session);
    // The main thread never waits: asked there, it fails at once.
    QCOMPARE(static_cast<AccessTokenSource &>(*session).validAccessToken().error().kind, AccessTokenSource::Error::Kind::refreshFailed);

    // 10 s before expiry, so each worker's call needs a refresh.
    m_now = m_expiry.addSecs(-10);
    m_server->setExpiresAt(m_expiry.addSecs(3600));
    // Two threads call the same callback at once; only one refresh_token request may go out, and
    // both get its token.
    const auto refresh = AccessTokenSource::refreshCallback(session);
    std::future<std::optional<QString>> first = std::async(std::launch::async, refresh);
    std::future<std::optional<QString>> second = std::async(std::launch::async, refresh);
    // QTRY polls the futures while processing events, so the main thread never blocks in get.
    QTRY_VERIFY_WITH_TIMEOUT(first.wait_for(std::chrono::seconds(0)) == std::future_status::ready
                                 && second.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             waitMs);
    QCOMPARE(first.get(), std::optional(m_server->lastAccessToken()));
    QCOMPARE(second.get(), std::optional(m_server->lastAccessToken()));
    QCOMPARE(m_server->count("/auth/v1/token", "refresh_token"), 1);

    session->signOut();
    std::future<std::optional<QString>> afterSignOut = std::async(std::launch::async, refresh);
    QTRY_VERIFY_WITH_TIMEOUT(afterSignOut.wait_for(std::chrono::seconds(0)) == std::future_status::ready, waitMs);
    // After sign-out, a worker asking for a token gets nullopt.
    QCOMPARE(afterSignOut.get(), std::nullopt);
}

QTEST_GUILESS_MAIN(AuthSessionTest)
#include "AuthSessionTest.moc"
