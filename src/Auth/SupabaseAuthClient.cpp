/*
 * Calls the sign-in service's auth endpoints, each one a POST of a compact JSON body. send() adds
 * the apikey header, the timeout and m_cancel. It turns a transport error into `network`, and a
 * non-success status into the error that decodeAuthError reads from the body. Token calls go
 * through sendForTokens(), which decodes the reply against the current UTC time; sign-up and
 * recovery read their own replies. When a URL cannot be built, or a refresh has no token, `done`
 * runs at once inside the call and no request is sent.
 */
#include "Auth/SupabaseAuthClient.h"

#include "Auth/SupabaseAuthModels.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace murvane {

namespace {

QByteArray jsonBody(std::initializer_list<std::pair<QString, QString>> members)
{
    QJsonObject object;
    // Each value becomes a JSON string; a repeated key keeps only its last value.
    for (const auto &[key, value] : members)
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

SupabaseAuthClient::SupabaseAuthClient(SupabaseConfig config, const HttpClient &http, std::chrono::milliseconds timeout)
    : m_config(std::move(config))
    , m_http(http)
    , m_timeout(timeout)
{
}

QString SupabaseAuthClient::normalizedEmail(const QString &email)
{
    return UnicodeText::lowercased(UnicodeText::trimmed(email));
}

void SupabaseAuthClient::signIn(const QString &email, const QString &password, Done<AuthTokens> done)
{
    sendForTokens(SupabaseAuthModels::tokenURL(m_config, QStringLiteral("password")),
                  jsonBody({{QStringLiteral("email"), normalizedEmail(email)}, {QStringLiteral("password"), password}}),
                  std::move(done));
}

void SupabaseAuthClient::refresh(const QString &refreshToken, Done<AuthTokens> done)
{
    // A session stored without a refresh token cannot be renewed, so this reports signedOut
    // without going to the network.
    if (refreshToken.isEmpty()) {
        done(Failure{SupabaseAuthError::of(SupabaseAuthError::Kind::signedOut)});
        return;
    }
    sendForTokens(SupabaseAuthModels::tokenURL(m_config, QStringLiteral("refresh_token")),
                  jsonBody({{QStringLiteral("refresh_token"), refreshToken}}), std::move(done));
}

void SupabaseAuthClient::signUp(const QString &email, const QString &password, Done<SignUpOutcome> done)
{
    const Result<QUrl, SupabaseAuthError> url = SupabaseAuthModels::endpoint(m_config, {QStringLiteral("signup")});
    if (!url) {
        done(Failure{url.error()});
        return;
    }
    send(url.value(),
         jsonBody({{QStringLiteral("email"), normalizedEmail(email)}, {QStringLiteral("password"), password}}),
         [done = std::move(done)](Result<QByteArray, SupabaseAuthError> body) {
             if (!body)
                 done(Failure{body.error()});
             else
                 done(SupabaseAuthModels::signUpOutcome(body.value(), QDateTime::currentDateTimeUtc()));
         });
}

void SupabaseAuthClient::exchangeCode(const QString &authCode, const QString &codeVerifier, Done<AuthTokens> done)
{
    sendForTokens(SupabaseAuthModels::tokenURL(m_config, QStringLiteral("pkce")),
                  jsonBody({{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), codeVerifier}}),
                  std::move(done));
}

void SupabaseAuthClient::recover(const QString &email, const QString &redirectTo, Done<Success> done)
{
    const Result<QUrl, SupabaseAuthError> url = SupabaseAuthModels::recoverURL(m_config, redirectTo);
    if (!url) {
        done(Failure{url.error()});
        return;
    }
    send(url.value(), jsonBody({{QStringLiteral("email"), normalizedEmail(email)}}),
         [done = std::move(done)](Result<QByteArray, SupabaseAuthError> body) {
             // On success the reply body is not read; any reply that send() passes as a success
             // counts as sent.
             if (!body)
                 done(Failure{body.error()});
             else
                 done(Success{});
         });
}

void SupabaseAuthClient::signInWithIdToken(OAuthProvider provider, const QString &idToken,
                                           const std::optional<QString> &accessToken, const QString &nonce,
                                           Done<AuthTokens> done)
{
    sendForTokens(SupabaseAuthModels::tokenURL(m_config, QStringLiteral("id_token")),
                  SupabaseAuthModels::idTokenBody(provider, idToken, accessToken, nonce), std::move(done));
}

void SupabaseAuthClient::cancel()
{
    // Cancels the single token that every request of this client carries.
    m_cancel.cancel();
}

void SupabaseAuthClient::sendForTokens(const Result<QUrl, SupabaseAuthError> &url, const QByteArray &body,
                                       Done<AuthTokens> done)
{
    if (!url) {
        done(Failure{url.error()});
        return;
    }
    send(url.value(), body, [done = std::move(done)](Result<QByteArray, SupabaseAuthError> reply) {
        if (!reply)
            done(Failure{reply.error()});
        else
            done(SupabaseAuthModels::decodeTokens(reply.value(), QDateTime::currentDateTimeUtc()));
    });
}

void SupabaseAuthClient::send(const QUrl &url, const QByteArray &body, Done<QByteArray> done)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // The publishable key goes in the apikey header of every request, token calls included.
    request.headers = {{"apikey", m_config.publishableKey.toUtf8()}, {"Content-Type", "application/json"}};
    request.body = body;
    request.timeout = m_timeout;
    m_http.send(request, m_cancel, [done = std::move(done)](HttpResult result) {
        if (!result) {
            Log::stt().notice(QStringLiteral("supabase auth transport error: ") + result.error().message);
            done(Failure{SupabaseAuthError::of(SupabaseAuthError::Kind::network)});
            return;
        }
        const HttpResponse &response = result.value();
        if (response.isSuccess()) {
            done(response.body);
            return;
        }
        // Every status that isResponse's isSuccess() rejects is decoded from status and body here,
        // and the result is both logged and passed to `done`.
        const SupabaseAuthError error = SupabaseAuthModels::decodeAuthError(response.status, response.body);
        // The message may be the service's own text: cut like every server error in the log.
        Log::stt().notice(
            QStringLiteral("supabase auth HTTP %1: %2").arg(response.status).arg(error.userMessage().left(300)));
        done(Failure{error});
    });
}

} // namespace murvane
