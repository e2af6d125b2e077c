// The welcome screen's operations against the loopback sign-in service and a browser step the
// test answers: what each outcome leaves on the screen, and that nothing arrives late.
#include "Auth/AuthSession.h"
#include "Auth/BrowserSignIn.h"
#include "Auth/GoogleNativeAuth.h"
#include "Auth/SupabaseAuthClient.h"
#include "MainWindow/WelcomeController.h"
#include "Network/HttpClient.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/FakeWebAuthSession.h"
#include "testlib/TempHome.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds for every QTRY wait in this file. A hung operation fails the test
// after this long instead of blocking forever.
constexpr int waitMs = 10'000;
const QString googleScheme = QStringLiteral("com.googleusercontent.apps.123-abc");

// Reads one query parameter fully decoded, so a percent-escaped state or code_challenge comes back
// as it was generated. An absent name gives an empty string.
QString queryValue(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

// Each slot runs on fresh fake servers, an HTTP client and a fake browser step built in init() and
// torn down in cleanup(). Screens are locals of the slot, so they die before cleanup() resets what
// they refer to.
class WelcomeControllerTest : public QObject {
    Q_OBJECT

private:
    // The screen over a session of `config` and browser sign-ins over `webAuth`.
    std::unique_ptr<WelcomeController> makeScreen(const SupabaseConfig &config, WebAuthRunning &webAuth)
    {
        // The client factory captures this and reads m_http only when called, so m_http must
        // outlive the session. Tokens go to an in-memory keychain, so no test touches a real one.
        m_session = std::make_unique<AuthSession>(
            config, Keychain{std::make_shared<InMemoryKeychainStore>()},
            [this](const SupabaseConfig &c) { return std::make_shared<SupabaseAuthClient>(c, *m_http); },
            QStringLiteral("https://site.example/reset-password"));
        // Only the token endpoint is served, by m_google. The authorization URL is merely built
        // into the page the fake browser records, so its host is never contacted.
        const GoogleOAuthClient google{QStringLiteral("123-abc.apps.googleusercontent.com"),
                                       QUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth")),
                                       m_google->url(QStringLiteral("/token"))};
        m_browser = std::make_unique<BrowserSignIn>(*m_session, webAuth, *m_http, google,
                                                    QUrl(QStringLiteral("https://site.example/auth/apple/")));
        // The controller keeps references to m_session and m_browser, so a screen must not outlive
        // the next makeScreen call or cleanup().
        return std::make_unique<WelcomeController>(*m_session, m_browser.get());
    }

    // The usual setup: the fake account server's config and the recording fake browser.
    std::unique_ptr<WelcomeController> makeScreen() { return makeScreen(m_auth->config(), *m_webAuth); }

    // Waits for the operation under way to end.
    static void finish(WelcomeController &screen)
    {
        // Spins the event loop until busy() drops, which lets queued replies and timers run; fails
        // after waitMs.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), waitMs);
    }

    // All rebuilt per test in init(). Teardown order comes from cleanup(), not from the
    // declaration order.
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<test::FakeAuthServer> m_auth;
    std::unique_ptr<test::FakeHttpServer> m_google;
    std::unique_ptr<test::FakeWebAuthSession> m_webAuth;
    std::unique_ptr<AuthSession> m_session;
    std::unique_ptr<BrowserSignIn> m_browser;

private slots:
    // Both servers must be listening before makeScreen reads their config and URLs. Registering
    // ada here is what lets the password sign-ins and error retries succeed.
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_http = std::make_unique<HttpClient>();
        m_auth = std::make_unique<test::FakeAuthServer>();
        QVERIFY(m_auth->listen());
        m_google = std::make_unique<test::FakeHttpServer>();
        QVERIFY(m_google->listen());
        m_auth->addUser(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
        m_webAuth = std::make_unique<test::FakeWebAuthSession>();
    }

    void cleanup()
    {
        // Dependents go first: the browser refers to the session, the session's client uses
        // m_http, and both talk to the servers. The temp home goes last.
        m_browser.reset();
        m_session.reset();
        m_webAuth.reset();
        m_google.reset();
        m_auth.reset();
        m_http.reset();
        m_home.reset();
    }

    // Expected enable states per form. Two minimums show in the rows: a password needs 8
    // characters to sign in, and 7 shows the hint while 8 does not. A reset needs only a valid
    // address; with an empty password no hint shows. The last row holds 7 accented letters written
    // as 14 UTF-16 units, yet still counts as too short, so length is counted in visible
    // characters.
    void formRules_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("hint");
        QTest::newRow("empty") << "" << "" << false << false << false;
        QTest::newRow("7 characters") << "a@b.c" << "1234567" << false << true << true;
        QTest::newRow("8 characters") << "a@b.c" << "12345678" << true << true << false;
        QTest::newRow("address alone") << "a@b.c" << "" << false << true << false;
        QTest::newRow("no @") << "ab.c" << "12345678" << false << false << false;
        QTest::newRow("no dot") << "a@bc" << "12345678" << false << false << false;
        QTest::newRow("blanks and capitals") << "  Ada@Example.COM " << "12345678" << true << true << false;
        QTest::newRow("combining marks count once") << "a@b.c" << "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                                                     << false << true << true;
    }

    // Whatever the form holds, the provider buttons stay enabled while idle.
    void formRules()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, signIn);
        QFETCH(bool, reset);
        QFETCH(bool, hint);
        auto screen = makeScreen();
        screen->setEmail(email);
        screen->setPassword(password);
        QCOMPARE(screen->signInEnabled(), signIn);
        QCOMPARE(screen->resetEnabled(), reset);
        QCOMPARE(screen->showsPasswordHint(), hint);
        QVERIFY(screen->providersEnabled());
    }

    // Checks three things. While busy, all buttons are off. A second press adds no request: the
    // token endpoint sees exactly one. The session stores the trimmed, lowercased address while
    // the field keeps what was typed.
    void passwordSignIn()
    {
        auto screen = makeScreen();
        QSignalSpy signedIn(screen.get(), &WelcomeController::signedIn);
        screen->setEmail(QStringLiteral("  Ada@Example.com "));
        screen->setPassword(QStringLiteral("correct horse"));
        screen->submit(false);
        QVERIFY(screen->busy());
        QVERIFY(!screen->signInEnabled() && !screen->resetEnabled() && !screen->providersEnabled());
        QVERIFY(!screen->waitingForBrowser());
        screen->submit(false); // a second press while busy starts nothing
        finish(*screen);
        QCOMPARE(signedIn.count(), 1);
        QCOMPARE(m_auth->count(QStringLiteral("/auth/v1/token"), QStringLiteral("password")), 1);
        QCOMPARE(m_session->email(), QStringLiteral("ada@example.com"));
        QCOMPARE(screen->email(), QStringLiteral("  Ada@Example.com "));
        QVERIFY(screen->password().isEmpty());
        QVERIFY(screen->notice().isEmpty());
    }

    void signUp_data()
    {
        QTest::addColumn<bool>("needsConfirmation");
        QTest::newRow("signed in at once") << false;
        QTest::newRow("confirmation first") << true;
    }

    // The fake server either signs the new account in at once or demands confirmation. With
    // confirmation, the notice is informational, not an error, and the password is kept so the
    // next press can sign in.
    void signUp()
    {
        QFETCH(bool, needsConfirmation);
        m_auth->setSignUpNeedsConfirmation(needsConfirmation);
        auto screen = makeScreen();
        QSignalSpy signedIn(screen.get(), &WelcomeController::signedIn);
        screen->setEmail(QStringLiteral("new@example.com"));
        screen->setPassword(QStringLiteral("a long secret"));
        screen->submit(true);
        finish(*screen);
        QCOMPARE(m_auth->count(QStringLiteral("/auth/v1/signup")), 1);
        if (needsConfirmation) {
            QCOMPARE(signedIn.count(), 0);
            QCOMPARE(screen->notice(), WelcomeController::confirmationText);
            QVERIFY(!screen->noticeIsError());
            QCOMPARE(screen->password(), QStringLiteral("a long secret"));
            QVERIFY(!m_session->isSignedIn());
            // Once confirmed, the same fields sign in.
            screen->submit(false);
            finish(*screen);
            QCOMPARE(signedIn.count(), 1);
            QVERIFY(screen->notice().isEmpty());
        } else {
            QCOMPARE(signedIn.count(), 1);
            QVERIFY(screen->password().isEmpty());
            QCOMPARE(m_session->email(), QStringLiteral("new@example.com"));
        }
    }

    // The same notice whether or not the address has an account.
    void reset()
    {
        // The first address has a leading blank and capitals. The second has no account but still
        // gets the same non-error notice.
        auto screen = makeScreen();
        for (const QString &email : {QStringLiteral(" ADA@example.com"), QStringLiteral("nobody@example.com")}) {
            screen->setEmail(email);
            screen->requestReset();
            QVERIFY(screen->busy());
            finish(*screen);
            QCOMPARE(screen->notice(), WelcomeController::resetSentText);
            QVERIFY(!screen->noticeIsError());
        }
        const QList<test::RecordedRequest> requests = m_auth->http().requests();
        // Both resets reached the server. The first body carries the trimmed, lowercased address
        // as a JSON string.
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests.first().body.contains("\"ada@example.com\""));
        QVERIFY(!m_session->isSignedIn());
    }

    void errorNotices_data()
    {
        QTest::addColumn<bool>("createAccount");
        QTest::addColumn<test::ScriptedReply>("reply");
        QTest::addColumn<QString>("notice");
        // Builds a JSON error reply with the given status, error_code and msg.
        const auto error = [](int status, const char *code, const char *message) {
            return test::ScriptedReply::json(QStringLiteral(R"({"error_code":"%1","msg":"%2"})")
                                                 .arg(QLatin1String(code), QLatin1String(message))
                                                 .toUtf8(),
                                             status);
        };
        // How replies map to notices. Known codes get fixed texts. weak_password shows the
        // server's msg and falls back when it is empty. An unknown code shows its msg. Status 429
        // maps to the rate-limit text without a body. An empty 503 shows its status, truncated
        // JSON gets the unexpected-response text, and a dropped connection gets the unreachable
        // text.
        QTest::newRow("wrong password") << false << error(400, "invalid_credentials", "Invalid login credentials")
                                        << "Wrong email or password.";
        QTest::newRow("not confirmed") << false << error(400, "email_not_confirmed", "Email not confirmed")
                                       << "Check your email and click the confirmation link first.";
        QTest::newRow("already exists") << true << error(422, "user_already_exists", "User already registered")
                                        << "That email already has an account — sign in instead.";
        QTest::newRow("weak password") << true << error(422, "weak_password", "Use a longer password.")
                                       << "Use a longer password.";
        QTest::newRow("weak password, no text") << true << error(422, "weak_password", "")
                                                << "Password is too weak.";
        QTest::newRow("rate limited") << false << test::ScriptedReply::json("{}", 429)
                                      << "Too many attempts — wait a minute and try again.";
        QTest::newRow("server error with text") << false << error(500, "unexpected_failure", "Database is down")
                                                << "Database is down";
        QTest::newRow("server error") << false << test::ScriptedReply::text("", 503)
                                      << "Account service error (HTTP 503).";
        QTest::newRow("garbled reply") << false << test::ScriptedReply::json("{\"access_token\":")
                                       << "Unexpected response from the account service.";
        QTest::newRow("connection dropped") << false << test::ScriptedReply::dropped()
                                            << "Can't reach the account service.";
    }

    void errorNotices()
    {
        QFETCH(bool, createAccount);
        QFETCH(test::ScriptedReply, reply);
        QFETCH(QString, notice);
        // The queued reply answers only the first request. The retry at the end reaches the fake
        // server's normal handling and succeeds for ada.
        m_auth->http().enqueue(reply);
        auto screen = makeScreen();
        QSignalSpy signedIn(screen.get(), &WelcomeController::signedIn);
        screen->setEmail(QStringLiteral("ada@example.com"));
        screen->setPassword(QStringLiteral("correct horse"));
        screen->submit(createAccount);
        finish(*screen);
        QCOMPARE(screen->notice(), notice);
        QVERIFY(screen->noticeIsError());
        QCOMPARE(signedIn.count(), 0);
        // Ready for another attempt with the same fields; it clears the notice as it starts.
        QCOMPARE(screen->password(), QStringLiteral("correct horse"));
        QVERIFY(screen->signInEnabled());
        screen->submit(false);
        QVERIFY(screen->notice().isEmpty());
        finish(*screen);
        QCOMPARE(signedIn.count(), 1);
    }

    void googleSignIn()
    {
        m_google->enqueue(test::ScriptedReply::json(R"({"id_token":"gid"})"));
        m_auth->addIdToken(QStringLiteral("gid"), QStringLiteral("g@example.com"));
        auto screen = makeScreen();
        QSignalSpy signedIn(screen.get(), &WelcomeController::signedIn);
        screen->startOAuth(QStringLiteral("google"));
        QVERIFY(screen->waitingForBrowser());
        QVERIFY(!screen->providersEnabled());
        QCOMPARE(m_webAuth->runs().size(), 1);
        const QString state = queryValue(m_webAuth->runs().first().url, QStringLiteral("state"));
        QVERIFY(m_webAuth->answer(QUrl(googleScheme + QStringLiteral(":/oauthredirect?state=%1&code=gc").arg(state))));
        finish(*screen);
        QCOMPARE(signedIn.count(), 1);
        QCOMPARE(m_session->email(), QStringLiteral("g@example.com"));
        QVERIFY(screen->notice().isEmpty());
    }

    void appleSignIn()
    {
        auto screen = makeScreen();
        QSignalSpy signedIn(screen.get(), &WelcomeController::signedIn);
        screen->startOAuth(QStringLiteral("apple"));
        QVERIFY(screen->waitingForBrowser());
        const QUrl page = m_webAuth->runs().first().url;
        QCOMPARE(m_webAuth->runs().first().callbackScheme, QStringLiteral("murvane"));
        // The fake server accepts code ac only under the code_challenge the opened page carried,
        // tying the exchange to this sign-in attempt.
        m_auth->addAuthCode(QStringLiteral("ac"), queryValue(page, QStringLiteral("code_challenge")),
                            QStringLiteral("apple@example.com"));
        QVERIFY(m_webAuth->answer(QUrl(QStringLiteral("murvane://auth-callback?code=ac"))));
        finish(*screen);
        QCOMPARE(signedIn.count(), 1);
        QCOMPARE(m_session->email(), QStringLiteral("apple@example.com"));
    }

    void browserEndings_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("notice");
        // Cancelling and declining end quietly, with no notice. A bad state or a missing code asks
        // for a retry, and a browser that fails to open shows the connection text.
        QTest::newRow("google, cancelled in the window") << "google" << "cancel" << "";
        QTest::newRow("apple, cancelled in the window") << "apple" << "cancel" << "";
        QTest::newRow("google, declined at Google") << "google" << "declined" << "";
        QTest::newRow("google, forged state") << "google" << "forged" << "Sign-in didn't finish — try again.";
        QTest::newRow("apple, no code") << "apple" << "no code" << "Sign-in didn't finish — try again.";
        QTest::newRow("apple, browser did not open") << "apple" << "browser" << WelcomeController::connectionText;
    }

    void browserEndings()
    {
        QFETCH(QString, provider);
        QFETCH(QString, ending);
        QFETCH(QString, notice);
        auto screen = makeScreen();
        QSignalSpy signedIn(screen.get(), &WelcomeController::signedIn);
        // An address is set so that resetEnabled() at the end depends only on the screen no longer
        // being busy.
        screen->setEmail(QStringLiteral("ada@example.com"));
        screen->startOAuth(provider);
        QVERIFY(m_webAuth->isWaiting());
        // Each ending closes the fake browser's wait in a different way.
        if (ending == QLatin1String("cancel"))
            screen->cancelBrowser();
        else if (ending == QLatin1String("declined"))
            m_webAuth->answer(QUrl(googleScheme + QStringLiteral(":/oauthredirect?error=access_denied")));
        else if (ending == QLatin1String("forged"))
            m_webAuth->answer(QUrl(googleScheme + QStringLiteral(":/oauthredirect?state=forged&code=gc")));
        else if (ending == QLatin1String("no code"))
            m_webAuth->answer(QUrl(QStringLiteral("murvane://auth-callback?error=server_error")));
        else
            m_webAuth->answer(Failure{WebAuthError{WebAuthBrowserFailure{}}});
        finish(*screen);
        QVERIFY(!m_webAuth->isWaiting());
        QCOMPARE(screen->notice(), notice);
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(screen->providersEnabled() && screen->resetEnabled());
        // No ending reaches either server. Even the forged state is refused before any code
        // exchange.
        QCOMPARE(m_google->requestCount(), 0);
        QCOMPARE(m_auth->http().requestCount(), 0);
    }

    // The browser cannot say that its tab was closed: the wait ends by itself, quietly.
    void browserWaitTimesOut()
    {
        QList<QUrl> opened;
        // A real WebAuthSession with a 100 ms wait. Its opener records the URL and reports
        // success, and no callback is ever delivered.
        WebAuthSession webAuth([&opened](const QUrl &url) { opened.append(url); return true; }, 100ms);
        auto screen = makeScreen(m_auth->config(), webAuth);
        screen->startOAuth(QStringLiteral("google"));
        QCOMPARE(opened.size(), 1);
        QVERIFY(screen->waitingForBrowser());
        // Returns only once the 100 ms wait has run out and the screen is idle again.
        finish(*screen);
        QVERIFY(!webAuth.isWaiting());
        QVERIFY(screen->notice().isEmpty());
        QVERIFY(screen->providersEnabled());
    }

    // Leaving the screen drops whatever is under way: no notice, no sign-in reported, and a
    // browser wait is closed so a later callback is refused.
    void leavingDropsLateResults()
    {
        auto screen = makeScreen();
        QSignalSpy signedIn(screen.get(), &WelcomeController::signedIn);
        QSignalSpy notices(screen.get(), &WelcomeController::noticeChanged);
        // The fake server holds requests unanswered. Waiting for heldCount 1 ensures the request
        // is in flight before leave().
        m_auth->http().setHolding(true);
        screen->setEmail(QStringLiteral("ada@example.com"));
        screen->setPassword(QStringLiteral("wrong password"));
        screen->submit(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_auth->http().heldCount(), 1, waitMs);
        screen->leave();
        QVERIFY(screen->password().isEmpty());
        // Releasing lets the wrong-password error come back. The 300 ms wait gives it time to
        // arrive, yet no notice may change.
        m_auth->http().setHolding(false);
        QTest::qWait(300);
        QCOMPARE(notices.count(), 0);

        QList<QUrl> opened;
        // A real WebAuthSession with its default wait. Destroying the screen must close it.
        WebAuthSession webAuth([&opened](const QUrl &url) { opened.append(url); return true; });
        auto browserScreen = makeScreen(m_auth->config(), webAuth);
        QSignalSpy browserSignedIn(browserScreen.get(), &WelcomeController::signedIn);
        browserScreen->startOAuth(QStringLiteral("apple"));
        QVERIFY(webAuth.isWaiting());
        browserScreen.reset();
        QVERIFY(!webAuth.isWaiting());
        // After the wait has closed, a late callback is refused: handleCallback returns false.
        QVERIFY(!webAuth.handleCallback(QUrl(QStringLiteral("murvane://auth-callback?code=late"))));
        QCOMPARE(signedIn.count(), 0);
    }

    // A missing key, plain http to a non-loopback host, and an empty address each count as not
    // configured.
    void notConfigured_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("no key") << "https://auth.example.org" << "";
        QTest::newRow("plain http to another host") << "http://auth.example.org" << "key";
        QTest::newRow("no address") << "" << "key";
    }

    void notConfigured()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        auto screen = makeScreen(SupabaseConfig{url, key}, *m_webAuth);
        QVERIFY(!screen->configured());
        QCOMPARE(screen->notice(), WelcomeController::notConfiguredText);
        screen->setEmail(QStringLiteral("ada@example.com"));
        screen->setPassword(QStringLiteral("correct horse"));
        QVERIFY(!screen->signInEnabled() && !screen->resetEnabled() && !screen->providersEnabled());
        screen->submit(false);
        screen->requestReset();
        // All three actions are ignored: nothing turns busy, the notice stays, and no browser run
        // is recorded.
        screen->startOAuth(QStringLiteral("google"));
        QVERIFY(!screen->busy());
        QCOMPARE(screen->notice(), WelcomeController::notConfiguredText);
        QVERIFY(m_webAuth->runs().isEmpty());
        // The default fake config does count as having an account service, so the refusals come
        // from each row's config alone.
        QVERIFY(AuthSession::hasAccountService(m_auth->config()));
    }
};

// Runs the tests under a non-GUI application, which provides the event loop that the QTRY waits
// and signal spies need.
QTEST_GUILESS_MAIN(WelcomeControllerTest)
#include "WelcomeControllerTest.moc"
