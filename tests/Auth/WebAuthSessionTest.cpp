/*
 * Tests WebAuthSession, which opens a page through an injected opener function and waits for a
 * callback URL whose scheme matches the one passed to run(), along with AppleAuthStart's
 * start-page URL. Every session comes from makeSession, whose opener records each URL in m_opened
 * and returns a chosen success flag. Results are caught by into() in an optional that stays empty
 * until the session calls its Done handler. init installs a fresh recording log sink before each
 * test and cleanup removes it, so the log checks see only that test's entries.
 */
#include "Auth/AppleAuthStart.h"
#include "Auth/WebAuthSession.h"
#include "testlib/RecordingLogSink.h"
#include "Support/Log.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

using Outcome = std::optional<Result<QUrl, WebAuthError>>;

} // namespace

class WebAuthSessionTest : public QObject {
    Q_OBJECT

private:
    // A session whose "browser" records the pages it was asked to open.
    std::unique_ptr<WebAuthSession> makeSession(bool browserOpens = true,
                                                std::chrono::milliseconds timeout = WebAuthSession::defaultTimeout)
    {
        // The lambda captures this so opened pages land in m_opened, and returning browserOpens
        // simulates a browser that opens or fails.
        return std::make_unique<WebAuthSession>(
            [this, browserOpens](const QUrl &url) {
                m_opened.append(url);
                return browserOpens;
            },
            timeout);
    }
    // Captures the optional by reference, so it must stay alive while a run can still finish; it
    // stays empty until the Done handler is called.
    static WebAuthRunning::Done into(Outcome &outcome)
    {
        return [&outcome](Result<QUrl, WebAuthError> result) { outcome = std::move(result); };
    }
    // True only when the run has ended with an error holding WebAuthCancelled; a success, another
    // error or no result yet all give false.
    static bool cancelled(const Outcome &outcome)
    {
        return outcome && !outcome->hasValue() && std::holds_alternative<WebAuthCancelled>(outcome->error());
    }

    QList<QUrl> m_opened;
    std::shared_ptr<test::RecordingLogSink> m_log;

private slots:
    void init()
    {
        m_opened.clear();
        m_log = std::make_shared<test::RecordingLogSink>();
        Log::setSystemSink(m_log);
    }
    void cleanup() { Log::setSystemSink(nullptr); }

    void callbackOfTheAwaitedSchemeEndsTheRun();
    void callbacksOutsideARunOrOfAnotherSchemeAreRefused();
    void cancelAndTimeOutEndAsCancelled();
    void browserThatCannotOpenFails();
    void appleStartPage();
};

void WebAuthSessionTest::callbackOfTheAwaitedSchemeEndsTheRun()
{
    auto session = makeSession();
    // Expects two signals: one when run() starts waiting and one when the callback ends the wait.
    QSignalSpy waiting(session.get(), &WebAuthSession::waitingChanged);
    Outcome outcome;
    const QUrl page(QStringLiteral("https://site.example/auth/apple/?provider=apple"));
    session->run(page, QStringLiteral("murvane"), into(outcome));
    // The page is opened during run() itself, exactly once.
    QCOMPARE(m_opened, QList<QUrl>{page});
    QVERIFY(session->isWaiting());
    QVERIFY(!outcome);

    // Any path and query, the scheme compared without regard to case; returned whole.
    const QUrl callback(QStringLiteral("MURVANE://auth-callback/x?code=secret-code&state=1"));
    // Returns true only when the callback is consumed and ends the run.
    QVERIFY(session->handleCallback(callback));
    QVERIFY(outcome && outcome->hasValue());
    QCOMPARE(outcome->value(), callback);
    QVERIFY(!session->isWaiting());
    QCOMPARE(waiting.count(), 2);
    // A second callback for the finished run is refused.
    QVERIFY(!session->handleCallback(callback));
    // The callback's query carries a code, and no log entry may contain it.
    for (const auto &entry : m_log->entries())
        QVERIFY2(!entry.message.contains("secret-code"), qPrintable(entry.message));
}

void WebAuthSessionTest::callbacksOutsideARunOrOfAnotherSchemeAreRefused()
{
    auto session = makeSession();
    QVERIFY(!session->handleCallback(QUrl(QStringLiteral("murvane://auth-callback?code=c"))));

    Outcome outcome;
    session->run(QUrl(QStringLiteral("https://accounts.example/")), QStringLiteral("com.googleusercontent.apps.1"),
                 into(outcome));
    QVERIFY(!session->handleCallback(QUrl(QStringLiteral("murvane://auth-callback?code=c"))));
    // The scheme only begins with the awaited one, and that is not enough: matching is on the
    // whole scheme.
    QVERIFY(!session->handleCallback(QUrl(QStringLiteral("com.googleusercontent.apps.12:/oauthredirect?code=c"))));
    QVERIFY(!outcome);
    QVERIFY(session->handleCallback(QUrl(QStringLiteral("com.googleusercontent.apps.1:/oauthredirect?code=c"))));
    QVERIFY(outcome && outcome->hasValue());
}

void WebAuthSessionTest::cancelAndTimeOutEndAsCancelled()
{
    auto session = makeSession(true, std::chrono::milliseconds(200));
    Outcome cancelledByUser;
    session->run(QUrl(QStringLiteral("https://a.example/")), QStringLiteral("murvane"), into(cancelledByUser));
    // Cancel delivers WebAuthCancelled before it returns, and later callbacks for that run are
    // refused.
    session->cancel();
    QVERIFY(cancelled(cancelledByUser));
    QVERIFY(!session->handleCallback(QUrl(QStringLiteral("murvane://auth-callback?code=late"))));

    // A new run ends one that still waits.
    Outcome replaced, timedOut;
    session->run(QUrl(QStringLiteral("https://a.example/")), QStringLiteral("murvane"), into(replaced));
    // Starting the second run cancels the first before run() returns, while the new run keeps
    // waiting.
    session->run(QUrl(QStringLiteral("https://b.example/")), QStringLiteral("murvane"), into(timedOut));
    QVERIFY(cancelled(replaced));
    QVERIFY(!timedOut);
    // QTRY_VERIFY spins the event loop until its own limit, which lets the 200 ms timeout fire; a
    // timeout is reported as WebAuthCancelled, not as a separate error.
    QTRY_VERIFY(cancelled(timedOut));
    QVERIFY(!session->isWaiting());
    // Cancelling after the end has no effect.
    session->cancel();
    QVERIFY(cancelled(timedOut));
}

void WebAuthSessionTest::browserThatCannotOpenFails()
{
    auto session = makeSession(false);
    Outcome outcome;
    session->run(QUrl(QStringLiteral("https://a.example/")), QStringLiteral("murvane"), into(outcome));
    // When the opener returns false, the failure arrives later from the event loop, never during
    // run(), and the session is not left waiting.
    QVERIFY(!outcome); // never before run() returns
    QVERIFY(!session->isWaiting());
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(std::holds_alternative<WebAuthBrowserFailure>(outcome->error()));
    QVERIFY(!session->handleCallback(QUrl(QStringLiteral("murvane://auth-callback?code=c"))));
}

void WebAuthSessionTest::appleStartPage()
{
    const QUrl start(QStringLiteral("https://site.example/auth/apple/"));
    const QUrl authorize(QStringLiteral("https://p.example/auth/v1/authorize?provider=apple"
                                        "&redirect_to=murvane://auth-callback&code_challenge=a%2Bb_c"
                                        "&code_challenge_method=s256"));
    // The authorize URL's query is carried onto the start page unchanged, so the already encoded
    // %2B survives the FullyEncoded comparison.
    QCOMPARE(AppleAuthStart::url(authorize, start).toString(QUrl::FullyEncoded),
             QStringLiteral("https://site.example/auth/apple/?provider=apple&redirect_to=murvane://auth-callback"
                            "&code_challenge=a%2Bb_c&code_challenge_method=s256"));
    // With no query to carry, the start page is returned as it is.
    QCOMPARE(AppleAuthStart::url(QUrl(QStringLiteral("https://p.example/auth/v1/authorize")), start), start);
    QVERIFY(AppleAuthStart::startURL().toString().endsWith(QStringLiteral("/auth/apple/")));
}

// Runs the tests with a core application and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(WebAuthSessionTest)
#include "WebAuthSessionTest.moc"
