/*
 * Drives BrowserSignIn end to end against fakes. A scripted web-auth session stands in for the
 * browser, one fake HTTP server plays Google's token endpoint, and a fake auth server plays the
 * account service behind AuthSession. Each test starts a flow, reads the page URL the flow opened,
 * and answers with a callback URL. It then checks the completion delivered into an Outcome and the
 * requests each fake recorded. init builds a fresh set of objects for every test, and cleanup
 * destroys them in reverse order, because BrowserSignIn and AuthSession hold references to objects
 * built before them.
 */
#include "Auth/AuthSession.h"
#include "Auth/BrowserSignIn.h"
#include "Auth/GoogleNativeAuth.h"
#include "Auth/PKCE.h"
#include "Auth/SupabaseAuthClient.h"
#include "Network/HttpClient.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/FakeWebAuthSession.h"
#include "testlib/TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace murvane;
using Kind = SupabaseAuthError::Kind;

namespace {

// Upper bound for the QTRY waits that cover network round trips; a passing test returns as soon as
// its condition holds.
constexpr int waitMs = 10'000;
using Outcome = std::optional<Result<Success, BrowserSignIn::Error>>;

template <typename T>
bool endedWith(const Outcome &outcome)
{
    // True only when the flow has finished with a failure whose variant alternative is T; a
    // pending or successful outcome gives false.
    return outcome && !outcome->hasValue() && std::holds_alternative<T>(outcome->error());
}

QString queryValue(const QUrl &url, const QString &name)
{
    // FullyDecoded gives the values as they were before encoding, so a state or nonce read from
    // the page compares directly with values taken from recorded request bodies.
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

class BrowserSignInTest : public QObject {
    Q_OBJECT

private:
    // The callback captures the Outcome by reference, so the Outcome must stay alive until the
    // flow completes or is destroyed.
    BrowserSignIn::Done into(Outcome &outcome)
    {
        return [&outcome](Result<Success, BrowserSignIn::Error> result) { outcome = std::move(result); };
    }

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<test::FakeAuthServer> m_auth;
    std::unique_ptr<test::FakeHttpServer> m_google;
    std::unique_ptr<AuthSession> m_session;
    std::unique_ptr<test::FakeWebAuthSession> m_webAuth;
    std::unique_ptr<BrowserSignIn> m_signIn;
    const QUrl m_startPage{QStringLiteral("https://site.example/auth/apple/")};

private slots:
    void init();
    void cleanup();

    void googleSignIn();
    void googleDeclinedOrCancelled();
    void cancelWhileExchangingStopsQuietly();
    void appleSignIn();
    void appleCallbackWithoutCode();
    void browserFailure();
};

void BrowserSignInTest::init()
{
    m_home = std::make_unique<test::TempHome>();
    m_http = std::make_unique<HttpClient>();
    m_auth = std::make_unique<test::FakeAuthServer>();
    QVERIFY(m_auth->listen());
    m_google = std::make_unique<test::FakeHttpServer>();
    QVERIFY(m_google->listen());
    // The client factory builds each SupabaseAuthClient on m_http, which is why cleanup resets
    // m_http only after m_session.
    m_session = std::make_unique<AuthSession>(
        m_auth->config(), Keychain{std::make_shared<InMemoryKeychainStore>()},
        [this](const SupabaseConfig &config) { return std::make_shared<SupabaseAuthClient>(config, *m_http); },
        QStringLiteral("https://site.example/reset-password"));
    m_webAuth = std::make_unique<test::FakeWebAuthSession>();
    // Only the token endpoint points at the local Google fake; the authorize host stays fictional
    // because only the browser fake ever receives it.
    const GoogleOAuthClient google{QStringLiteral("123-abc.apps.googleusercontent.com"),
                                   QUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth")),
                                   m_google->url(QStringLiteral("/token"))};
    m_signIn = std::make_unique<BrowserSignIn>(*m_session, *m_webAuth, *m_http, google, m_startPage);
}

void BrowserSignInTest::cleanup()
{
    // BrowserSignIn goes first since it holds references to the session, the web-auth fake and the
    // HTTP client, which must outlive it.
    m_signIn.reset();
    m_webAuth.reset();
    m_session.reset();
    m_google.reset();
    m_auth.reset();
    m_http.reset();
    m_home.reset();
}

void BrowserSignInTest::googleSignIn()
{
    m_google->enqueue(test::ScriptedReply::json(R"({"id_token":"gid","access_token":"gat"})"));
    m_auth->addIdToken(QStringLiteral("gid"), QStringLiteral("g@b.c"));
    Outcome outcome;
    m_signIn->signInWithGoogle(into(outcome));
    // Starting the flow opens its single browser run before signInWithGoogle returns, so the run's
    // URL can be read straight away.
    QCOMPARE(m_webAuth->runs().size(), 1);
    const QUrl page = m_webAuth->runs().first().url;
    QCOMPARE(page.host(), QStringLiteral("accounts.example"));
    QCOMPARE(m_webAuth->runs().first().callbackScheme, QStringLiteral("com.googleusercontent.apps.123-abc"));
    const QString state = queryValue(page, QStringLiteral("state"));

    QVERIFY(m_webAuth->answer(QUrl(QStringLiteral("com.googleusercontent.apps.123-abc:/oauthredirect?state=%1&code=4/gc")
                                       .arg(state))));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), waitMs);
    QVERIFY(outcome->hasValue());
    QCOMPARE(m_session->email(), QStringLiteral("g@b.c"));

    // Google got the challenge of the verifier it was then given, and the hash of the raw nonce
    // the sign-in service got.
    const test::RecordedRequest exchange = m_google->requests().first();
    const QUrlQuery form(QString::fromLatin1(exchange.body));
    QCOMPARE(form.queryItemValue("code", QUrl::FullyDecoded), QStringLiteral("4/gc"));
    // Hashing the verifier that Google received must give the challenge shown on the authorize
    // page, which ties both steps to one verifier.
    QCOMPARE(PKCE::challenge(form.queryItemValue("code_verifier")), queryValue(page, QStringLiteral("code_challenge")));
    const QList<test::RecordedRequest> grants = m_auth->http().requests();
    QCOMPARE(grants.size(), 1);
    const QJsonObject idTokenGrant = QJsonDocument::fromJson(grants.first().body).object();
    QCOMPARE(idTokenGrant.value("access_token").toString(), QStringLiteral("gat"));
    const QString rawNonce = idTokenGrant.value("nonce").toString();
    QCOMPARE(GoogleNativeAuth::hashedNonce(rawNonce), queryValue(page, QStringLiteral("nonce")));
    // The page carries only the hashed nonce and the auth server gets the raw one, so the two must
    // differ.
    QVERIFY(rawNonce != queryValue(page, QStringLiteral("nonce")));
    // State, nonce and verifier must be three separate values; reusing one generated value for
    // another fails here.
    QVERIFY(state != rawNonce && state != form.queryItemValue("code_verifier"));
}

void BrowserSignInTest::googleDeclinedOrCancelled()
{
    Outcome declined;
    m_signIn->signInWithGoogle(into(declined));
    const QString state = queryValue(m_webAuth->runs().last().url, QStringLiteral("state"));
    m_webAuth->answer(QUrl(QStringLiteral("com.googleusercontent.apps.123-abc:/oauthredirect?error=access_denied&state=%1")
                               .arg(state)));
    // No QTRY is needed: a declined callback ends the flow inside answer(), with no network step.
    QVERIFY(endedWith<WebAuthCancelled>(declined));

    Outcome wrongState;
    // The same BrowserSignIn is started again after each ended flow, so a finished run must leave
    // it ready for the next.
    m_signIn->signInWithGoogle(into(wrongState));
    m_webAuth->answer(QUrl(QStringLiteral("com.googleusercontent.apps.123-abc:/oauthredirect?state=forged&code=c")));
    QVERIFY(endedWith<SupabaseAuthError>(wrongState));
    // A state mismatch is a flow failure, not a cancellation, even though this callback carries a
    // code.
    QCOMPARE(std::get<SupabaseAuthError>(wrongState->error()).kind, Kind::oauthFlowFailed);

    Outcome cancelled;
    m_signIn->signInWithGoogle(into(cancelled));
    QVERIFY(m_signIn->isRunning());
    // cancel() must itself complete the pending callback with WebAuthCancelled, stop the browser
    // wait and send nothing to Google.
    m_signIn->cancel();
    QVERIFY(endedWith<WebAuthCancelled>(cancelled));
    QVERIFY(!m_webAuth->isWaiting());
    QVERIFY(!m_signIn->isRunning());
    QCOMPARE(m_google->requestCount(), 0);
    QVERIFY(!m_session->isSignedIn());
}

void BrowserSignInTest::cancelWhileExchangingStopsQuietly()
{
    // Holding keeps the token request open at the Google fake, so cancel() can be called while the
    // exchange is in flight.
    m_google->setHolding(true);
    m_google->enqueue(test::ScriptedReply::json(R"({"id_token":"gid"})"));
    m_auth->addIdToken(QStringLiteral("gid"), QStringLiteral("g@b.c"));
    Outcome outcome;
    m_signIn->signInWithGoogle(into(outcome));
    const QString state = queryValue(m_webAuth->runs().last().url, QStringLiteral("state"));
    m_webAuth->answer(QUrl(QStringLiteral("com.googleusercontent.apps.123-abc:/oauthredirect?state=%1&code=c").arg(state)));
    // One held request means the code exchange has reached Google and the flow is waiting on its
    // reply.
    QTRY_COMPARE_WITH_TIMEOUT(m_google->heldCount(), 1, waitMs);
    m_signIn->cancel();
    QVERIFY(endedWith<WebAuthCancelled>(outcome));
    m_google->setHolding(false);
    // Releasing the hold lets the late reply arrive; the flow is already cancelled, so it must not
    // pass the id token on, and the auth server must record no request.
    QTest::qWait(300);
    QCOMPARE(m_auth->http().requestCount(), 0);
    QVERIFY(!m_session->isSignedIn());
}

void BrowserSignInTest::appleSignIn()
{
    Outcome outcome;
    m_signIn->signInWithApple(into(outcome));
    QCOMPARE(m_webAuth->runs().size(), 1);
    const QUrl page = m_webAuth->runs().first().url;
    // RemoveQuery strips the parameters the flow appended, leaving the configured start page
    // itself.
    QCOMPARE(page.toString(QUrl::RemoveQuery), m_startPage.toString());
    QCOMPARE(m_webAuth->runs().first().callbackScheme, QStringLiteral("murvane"));
    QCOMPARE(queryValue(page, QStringLiteral("provider")), QStringLiteral("apple"));
    QCOMPARE(queryValue(page, QStringLiteral("redirect_to")), QStringLiteral("murvane://auth-callback"));
    // The Apple path sends the method in lower case, unlike the upper-case "S256" on the Google
    // authorize URL.
    QCOMPARE(queryValue(page, QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
    // The code is registered with the challenge read from the page, so the later PKCE exchange is
    // tied to the verifier the flow generated.
    m_auth->addAuthCode(QStringLiteral("apple-code"), queryValue(page, QStringLiteral("code_challenge")),
                        QStringLiteral("apple@b.c"));

    m_webAuth->answer(QUrl(QStringLiteral("murvane://auth-callback?code=apple-code")));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), waitMs);
    QVERIFY(outcome->hasValue());
    QCOMPARE(m_session->email(), QStringLiteral("apple@b.c"));
    QCOMPARE(m_auth->count("/auth/v1/token", "pkce"), 1);
}

void BrowserSignInTest::appleCallbackWithoutCode()
{
    Outcome outcome;
    m_signIn->signInWithApple(into(outcome));
    // A callback with no code fails inside answer(), before any token request is made.
    m_webAuth->answer(QUrl(QStringLiteral("murvane://auth-callback?error=server_error")));
    QVERIFY(endedWith<SupabaseAuthError>(outcome));
    QCOMPARE(std::get<SupabaseAuthError>(outcome->error()).kind, Kind::oauthFlowFailed);
    QCOMPARE(m_auth->http().requestCount(), 0);
}

void BrowserSignInTest::browserFailure()
{
    Outcome outcome;
    m_signIn->signInWithApple(into(outcome));
    // A browser failure reported by the web-auth session comes through as the same error
    // alternative, and the flow stops running.
    m_webAuth->answer(Failure{WebAuthError{WebAuthBrowserFailure{}}});
    QVERIFY(endedWith<WebAuthBrowserFailure>(outcome));
    QVERIFY(!m_signIn->isRunning());
}

QTEST_GUILESS_MAIN(BrowserSignInTest)
#include "BrowserSignInTest.moc"
