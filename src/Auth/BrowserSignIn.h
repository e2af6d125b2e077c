#pragma once
// The two browser sign-ins the welcome screen starts. Google: PKCE, a state and a hashed nonce
// go to Google's page; its code is exchanged for Google's ID token, which signs in with the raw
// nonce. Apple: the product web site's start page carries the sign-in service's authorize URL;
// the callback's code is exchanged with the PKCE verifier. One sign-in at a time; cancel() (the
// Cancel of the "continue in your browser" dialog) ends it quietly.

#include "Auth/GoogleNativeAuth.h"
#include "Support/PostBox.h"
#include "Auth/SupabaseAuthError.h"
#include "Auth/WebAuthSession.h"
#include "Network/HttpClient.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>

namespace murvane {

class AuthSession;

class BrowserSignIn final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserSignIn)

public:
    // WebAuthCancelled is a quiet end; WebAuthBrowserFailure gets the screen's own connection
    // message; a SupabaseAuthError shows its userMessage.
    using Error = std::variant<WebAuthCancelled, WebAuthBrowserFailure, SupabaseAuthError>;
    using Done = std::function<void(Result<Success, Error>)>;

    // Everything passed in must outlive this object.
    BrowserSignIn(AuthSession &session, WebAuthRunning &webAuth, const HttpClient &http, GoogleOAuthClient google,
                  QUrl appleStartPage, QObject *parent = nullptr);
    ~BrowserSignIn() override;

    // A sign-in still running ends as cancelled first. `done` runs once, on the main thread.
    void signInWithGoogle(Done done);
    void signInWithApple(Done done);
    void cancel();
    bool isRunning() const { return static_cast<bool>(m_done); }

private:
    quint64 begin(Done done);
    void finish(quint64 flow, Result<Success, Error> result);
    // The session's answer to the last step, reported as the sign-in's outcome.
    std::function<void(Result<Success, SupabaseAuthError>)> finishing(quint64 flow);

    AuthSession &m_session;
    WebAuthRunning &m_webAuth;
    HttpClient m_http;
    const GoogleOAuthClient m_google;
    const QUrl m_appleStartPage;
    // Bumped by every start and by cancel(): steps of an older sign-in stop without a word.
    quint64 m_flow = 0;
    Done m_done;
    const std::shared_ptr<PostBox> m_postBox;
};

} // namespace murvane
