#pragma once
// Speaks to the sign-in service's REST API: one JSON POST per operation with the "apikey" header
// and no bearer token, a 20 s time-out, no retry. Failures are logged in "stt" without secrets.

#include "Auth/SupabaseAuthClientProtocol.h"
#include "Auth/SupabaseConfig.h"
#include "Network/CancellationToken.h"
#include "Network/HttpClient.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace murvane {

class SupabaseAuthClient final : public SupabaseAuthClientProtocol {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{20'000};

    // `http` must outlive every request; `done` runs on its network thread.
    SupabaseAuthClient(SupabaseConfig config, const HttpClient &http, std::chrono::milliseconds timeout = defaultTimeout);

    void signIn(const QString &email, const QString &password, Done<AuthTokens> done) override;
    void refresh(const QString &refreshToken, Done<AuthTokens> done) override;
    void signUp(const QString &email, const QString &password, Done<SignUpOutcome> done) override;
    void exchangeCode(const QString &authCode, const QString &codeVerifier, Done<AuthTokens> done) override;
    void recover(const QString &email, const QString &redirectTo, Done<Success> done) override;
    void signInWithIdToken(OAuthProvider provider, const QString &idToken, const std::optional<QString> &accessToken,
                           const QString &nonce, Done<AuthTokens> done) override;
    void cancel() override;

    // The e-mail as sent: trimmed of white space and line breaks, lower-cased.
    static QString normalizedEmail(const QString &email);

private:
    void send(const QUrl &url, const QByteArray &body, Done<QByteArray> done);
    void sendForTokens(const Result<QUrl, SupabaseAuthError> &url, const QByteArray &body, Done<AuthTokens> done);

    const SupabaseConfig m_config;
    HttpClient m_http;
    const std::chrono::milliseconds m_timeout;
    const CancellationToken m_cancel;
};

} // namespace murvane
