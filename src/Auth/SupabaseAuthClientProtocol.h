#pragma once
// The six requests of the sign-in service, as the signed-in session uses them. Each call sends
// one request; `done` runs exactly once, on whatever thread the answer arrives (possibly before
// the call returns). One object serves one operation; cancel() ends it with `network`.

#include "Auth/AuthTokens.h"
#include "Auth/OAuthProvider.h"
#include "Auth/SupabaseAuthError.h"
#include "Support/Result.h"

#include <QString>

#include <functional>
#include <optional>

namespace murvane {

class SupabaseAuthClientProtocol {
public:
    template <typename T>
    using Done = std::function<void(Result<T, SupabaseAuthError>)>;

    virtual ~SupabaseAuthClientProtocol() = default;

    virtual void signIn(const QString &email, const QString &password, Done<AuthTokens> done) = 0;
    virtual void refresh(const QString &refreshToken, Done<AuthTokens> done) = 0;
    virtual void signUp(const QString &email, const QString &password, Done<SignUpOutcome> done) = 0;
    virtual void exchangeCode(const QString &authCode, const QString &codeVerifier, Done<AuthTokens> done) = 0;
    virtual void recover(const QString &email, const QString &redirectTo, Done<Success> done) = 0;
    virtual void signInWithIdToken(OAuthProvider provider, const QString &idToken,
                                   const std::optional<QString> &accessToken, const QString &nonce,
                                   Done<AuthTokens> done) = 0;
    virtual void cancel() = 0;
};

} // namespace murvane
