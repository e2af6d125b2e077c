/*
 * Drives the Google and Apple browser sign-ins from opening the web page to the session's final
 * answer. Each start goes through begin(), which reports any running sign-in as cancelled, keeps
 * the new `done` and bumps m_flow; every later step captures that flow number and stops once
 * m_flow has moved on. finish() empties m_done before calling it, so a sign-in reports once and
 * isRunning() turns false. Google's token reply and an Apple start failure go through m_postBox,
 * which the destructor closes first.
 */
#include "Auth/BrowserSignIn.h"

#include "Auth/AppleAuthStart.h"
#include "Auth/AuthSession.h"
#include "Auth/PKCE.h"
#include "Auth/SupabaseAuthModels.h"

#include <QPointer>

namespace murvane {

namespace {

// Each WebAuthError alternative becomes the Error alternative of the same type, so every one of
// them must also be a type of Error.
BrowserSignIn::Error fromWebAuth(const WebAuthError &error)
{
    return std::visit([](const auto &value) { return BrowserSignIn::Error{value}; }, error);
}

BrowserSignIn::Error fromCallback(const GoogleNativeAuth::CallbackError &error)
{
    return std::visit([](const auto &value) { return BrowserSignIn::Error{value}; }, error);
}

} // namespace

BrowserSignIn::BrowserSignIn(AuthSession &session, WebAuthRunning &webAuth, const HttpClient &http,
                             GoogleOAuthClient google, QUrl appleStartPage, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_webAuth(webAuth)
    , m_http(http)
    , m_google(std::move(google))
    , m_appleStartPage(std::move(appleStartPage))
    , m_postBox(std::make_shared<PostBox>(this))
{
}

BrowserSignIn::~BrowserSignIn()
{
    // After destruction no pending step reaches `done`: the flow is bumped so late web-auth
    // replies are dropped, and unlike cancel() nothing is reported.
    m_postBox->close();
    if (isRunning()) {
        ++m_flow;
        m_webAuth.cancel();
    }
}

quint64 BrowserSignIn::begin(Done done)
{
    // The previous sign-in's `done` hears that it was cancelled before the new one is stored; the
    // first flow returned is 1.
    cancel();
    m_done = std::move(done);
    return ++m_flow;
}

void BrowserSignIn::cancel()
{
    if (!isRunning())
        return;
    // m_done is emptied before the call, so the handler may start a new sign-in; bumping m_flow
    // before m_webAuth.cancel() makes any reply that cancellation sets off stale.
    const Done done = std::exchange(m_done, {});
    ++m_flow;           // what the cancelled sign-in still reports is ignored
    m_webAuth.cancel(); // closes the wait for the callback
    done(Failure{Error{WebAuthCancelled{}}});
}

void BrowserSignIn::finish(quint64 flow, Result<Success, Error> result)
{
    // A stale flow, or a sign-in that has already reported, drops the result.
    if (flow != m_flow || !m_done)
        return;
    const Done done = std::exchange(m_done, {});
    done(std::move(result));
}

std::function<void(Result<Success, SupabaseAuthError>)> BrowserSignIn::finishing(quint64 flow)
{
    // The QPointer check keeps a session reply that arrives after this object is gone from
    // touching it.
    return [self = QPointer(this), flow](Result<Success, SupabaseAuthError> signedIn) {
        if (!self)
            return;
        if (!signedIn)
            self->finish(flow, Failure{Error{signedIn.error()}});
        else
            self->finish(flow, Success{});
    };
}

void BrowserSignIn::signInWithGoogle(Done done)
{
    const quint64 flow = begin(std::move(done));
    // Three values of this sign-in alone; Google sees only the nonce's hash.
    const QString verifier = PKCE::verifier();
    const QString nonce = PKCE::verifier();
    const QString state = PKCE::verifier();
    const QUrl url = GoogleNativeAuth::authorizeURL(m_google, PKCE::challenge(verifier), state,
                                                    GoogleNativeAuth::hashedNonce(nonce));
    // self is tested before `this` is used, since the browser may answer after destruction.
    m_webAuth.run(url, m_google.redirectScheme(), [self = QPointer(this), this, flow, verifier, nonce, state](Result<QUrl, WebAuthError> page) {
        if (!self || flow != m_flow)
            return;
        if (!page) {
            finish(flow, Failure{fromWebAuth(page.error())});
            return;
        }
        const Result<QString, GoogleNativeAuth::CallbackError> code = GoogleNativeAuth::parseCallback(page.value(), state);
        if (!code) {
            finish(flow, Failure{fromCallback(code.error())});
            return;
        }
        // Google's reply is delivered through the post box, so this inner handler tests only the
        // flow.
        GoogleNativeAuth::exchange(
            m_google, code.value(), verifier, m_http,
            PostBox::deliverTo<Result<GoogleNativeAuth::GoogleTokens, SupabaseAuthError>>(
                m_postBox, [this, flow, nonce](Result<GoogleNativeAuth::GoogleTokens, SupabaseAuthError> google) {
                    if (flow != m_flow)
                        return;
                    if (!google) {
                        finish(flow, Failure{Error{google.error()}});
                        return;
                    }
                    // The raw nonce goes to the sign-in service; only its hash went to Google in
                    // the authorize URL.
                    m_session.signInWithIdToken(OAuthProvider::google, google.value().idToken,
                                                google.value().accessToken, nonce,
                                                finishing(flow));
                }));
    });
}

void BrowserSignIn::signInWithApple(Done done)
{
    const quint64 flow = begin(std::move(done));
    const QString verifier = PKCE::verifier();
    const Result<QUrl, SupabaseAuthError> authorize =
        m_session.authorizeURL(OAuthProvider::apple, PKCE::challenge(verifier));
    if (!authorize) {
        // A failed authorize URL is reported through the post box rather than by calling finish
        // during this call.
        m_postBox->post([this, flow, error = authorize.error()] { finish(flow, Failure{Error{error}}); });
        return;
    }
    const QUrl callback(SupabaseAuthModels::callbackURL);
    m_webAuth.run(AppleAuthStart::url(authorize.value(), m_appleStartPage), callback.scheme(),
                  [self = QPointer(this), this, flow, verifier](Result<QUrl, WebAuthError> page) {
                      if (!self || flow != m_flow)
                          return;
                      if (!page) {
                          finish(flow, Failure{fromWebAuth(page.error())});
                          return;
                      }
                      const Result<QString, SupabaseAuthError> code = SupabaseAuthModels::parseOAuthCallback(page.value());
                      if (!code) {
                          finish(flow, Failure{Error{code.error()}});
                          return;
                      }
                      m_session.completeOAuth(code.value(), verifier, finishing(flow));
                  });
}

} // namespace murvane
