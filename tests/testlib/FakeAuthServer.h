#pragma once
// A loopback stand-in for the sign-in service's REST API over FakeHttpServer: password, refresh,
// PKCE and ID-token grants, sign-up and recovery, with accounts, codes and refresh tokens the test
// sets up. Access tokens are unsigned JSON Web Tokens carrying "sub", "email" and "exp". Replies
// queued on http() take precedence (for error replies and held or dropped requests).

#include "Auth/SupabaseConfig.h"
#include "testlib/FakeHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace murvane::test {

// An unsigned JSON Web Token with these claims (no "exp" when `expiresAt` is invalid).
QString makeJwt(const QString &subject, const std::optional<QString> &email, const QDateTime &expiresAt);

class FakeAuthServer final {
public:
    static inline const QString publishableKey = QStringLiteral("test-publishable-key");

    FakeAuthServer();
    ~FakeAuthServer();

    bool listen();
    FakeHttpServer &http() { return m_http; }
    SupabaseConfig config() const;

    // Thread-safe set-up.
    void addUser(const QString &email, const QString &password);
    // Sign-ups answer with a session (false) or with a user awaiting confirmation (true).
    void setSignUpNeedsConfirmation(bool needed);
    // A browser code the PKCE grant accepts with a verifier of this S256 challenge, for this e-mail.
    void addAuthCode(const QString &code, const QString &codeChallenge, const QString &email);
    // An ID token the ID-token grant accepts with this raw nonce (any, when none), for this e-mail.
    void addIdToken(const QString &idToken, const QString &email, const std::optional<QString> &nonce = {});
    // The "expires_at" of every token reply (default: an hour from now at issue).
    void setExpiresAt(const QDateTime &expiresAt);
    // Forgets every refresh token issued so far (they are then refused).
    void revokeRefreshTokens();

    // Requests to a path ("/auth/v1/token") and, for the token path, of a grant type.
    int count(const QString &path, const QString &grantType = QString()) const;
    // The access token and refresh token of the latest token reply.
    QString lastAccessToken() const;
    QString lastRefreshToken() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    FakeHttpServer m_http;
};

} // namespace murvane::test
