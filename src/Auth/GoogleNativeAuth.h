#pragma once
// Google's OAuth 2.0 code flow for an installed application: the authorization URL with PKCE, a
// state and a hashed nonce, the callback check, and the code exchange for Google's ID token, which
// then signs in to the sign-in service with the raw nonce.

#include "Auth/SupabaseAuthError.h"
#include "Auth/WebAuthSession.h"
#include "Network/HttpClient.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace murvane {

// The app's Google OAuth client and Google's two endpoints (tests point these at loopback).
struct GoogleOAuthClient {
    QString clientId;
    QUrl authorizeEndpoint;
    QUrl tokenEndpoint;

    // The client id's dot-separated labels reversed: the callback scheme.
    QString redirectScheme() const;
    // The redirect scheme followed by ":/oauthredirect".
    QString redirectUri() const;

    // Google's published endpoints and the client id this build carries.
    static GoogleOAuthClient builtIn();
};

namespace GoogleNativeAuth {

struct GoogleTokens {
    QString idToken;
    std::optional<QString> accessToken;

    bool operator==(const GoogleTokens &) const = default;
};

using CallbackError = std::variant<WebAuthCancelled, SupabaseAuthError>;

inline constexpr std::chrono::milliseconds exchangeTimeout{20'000};

// SHA-256 of the raw nonce's UTF-8 bytes as 64 lower-case hexadecimal digits.
QString hashedNonce(const QString &rawNonce);
QUrl authorizeURL(const GoogleOAuthClient &client, const QString &codeChallenge, const QString &state,
                  const QString &hashedNonce);
// "error" = "access_denied" is the user declining (cancelled); any other error, a state that is
// not exactly `expectedState` or an empty code is `oauthFlowFailed`.
Result<QString, CallbackError> parseCallback(const QUrl &url, const QString &expectedState);
QByteArray tokenRequestBody(const GoogleOAuthClient &client, const QString &code, const QString &verifier);
Result<GoogleTokens, SupabaseAuthError> idToken(const QByteArray &tokenResponse);
// Posts the code to Google's token endpoint; `done` runs once, on the network thread.
void exchange(const GoogleOAuthClient &client, const QString &code, const QString &verifier, const HttpClient &http,
              std::function<void(Result<GoogleTokens, SupabaseAuthError>)> done,
              std::chrono::milliseconds timeout = exchangeTimeout);

} // namespace GoogleNativeAuth

} // namespace murvane
