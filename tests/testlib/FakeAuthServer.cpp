/*
 * Serves a scripted sign-in REST API over FakeHttpServer. A shared State, guarded by one mutex,
 * holds the accounts, browser codes, ID tokens and refresh tokens that the test registers through
 * the public setters. The server's handler runs State::answer on the server thread for each
 * request. answer checks the method and API key, then dispatches on path and grant type. Each
 * successful grant goes through session(), which mints an unsigned JWT and a fresh numbered
 * refresh token and records both as the latest pair.
 */
#include "testlib/FakeAuthServer.h"

#include "Auth/PKCE.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <mutex>

namespace murvane::test {

namespace {

// URL-safe base64 with no trailing '=' padding, as JWT segments are written.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Builds the error body with the numeric status repeated as "code", plus "error_code" and "msg",
// and sends it with that HTTP status.
ScriptedReply errorReply(int status, const QString &code, const QString &message)
{
    return ScriptedReply::json(
        QJsonDocument(QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("error_code"), code},
                                  {QStringLiteral("msg"), message}})
            .toJson(QJsonDocument::Compact),
        status);
}

} // namespace

// The header is fixed and the third segment is the literal "signature", so the token decodes but
// cannot verify; "exp" is whole seconds since the epoch.
QString makeJwt(const QString &subject, const std::optional<QString> &email, const QDateTime &expiresAt)
{
    QJsonObject claims{{QStringLiteral("sub"), subject}, {QStringLiteral("role"), QStringLiteral("authenticated")}};
    if (email)
        claims.insert(QStringLiteral("email"), *email);
    if (expiresAt.isValid())
        claims.insert(QStringLiteral("exp"), double(expiresAt.toSecsSinceEpoch()));
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(header + '.' + payload + '.' + base64Url("signature"));
}

// Everything the handler and the test setters share; each field is read or written only under
// `mutex`.
struct FakeAuthServer::State {
    mutable std::mutex mutex;
    QHash<QString, QString> passwords;                      // e-mail → password
    QHash<QString, std::pair<QString, QString>> authCodes;  // code → (challenge, e-mail)
    QHash<QString, std::pair<std::optional<QString>, QString>> idTokens; // ID token → (nonce, e-mail)
    QHash<QString, QString> refreshTokens;                  // refresh token → e-mail
    bool signUpNeedsConfirmation = false;
    // Unset means each session expires an hour after it is issued.
    std::optional<QDateTime> expiresAt;
    // Numbers the sessions so each refresh token is distinct; the third session issued hands out
    // "refresh-3".
    int issued = 0;
    QString lastAccessToken;
    QString lastRefreshToken;

    // Under the lock.
    ScriptedReply session(const QString &email)
    {
        ++issued;
        // "expires_in" below stays 3600 even when a scripted expiry is set, so only "expires_at"
        // carries the scripted value.
        const QDateTime expiry = expiresAt.value_or(QDateTime::currentDateTimeUtc().addSecs(3600));
        lastAccessToken = makeJwt(QStringLiteral("user-") + email, email, expiry);
        lastRefreshToken = QStringLiteral("refresh-%1").arg(issued);
        // Earlier refresh tokens stay valid until a refresh grant consumes them or
        // revokeRefreshTokens clears them.
        refreshTokens.insert(lastRefreshToken, email);
        const QJsonObject body{
            {QStringLiteral("access_token"), lastAccessToken},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_in"), 3600},
            {QStringLiteral("expires_at"), double(expiry.toSecsSinceEpoch())},
            {QStringLiteral("refresh_token"), lastRefreshToken},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("email"), email}}},
        };
        return ScriptedReply::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    ScriptedReply answer(const RecordedRequest &request)
    {
        // The lock spans the whole answer, which is what lets session() assume it is held.
        std::lock_guard lock(mutex);
        // A wrong method or a missing or wrong apikey header gets 401 before the path is even
        // looked at.
        if (request.method != "POST" || request.header("apikey") != publishableKey.toUtf8())
            return errorReply(401, QStringLiteral("no_api_key"), QStringLiteral("No API key found in request"));
        // A body that is not a JSON object parses to an empty object, so every field then reads as
        // an empty string.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const auto text = [&](const char *key) { return body.value(QLatin1String(key)).toString(); };
        if (request.path == "/auth/v1/token") {
            // The grant type is taken from the query string, not from the body.
            const QString grant = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("grant_type"));
            if (grant == QLatin1String("password")) {
                // Without the contains check, an unknown e-mail sent with an empty password would
                // match, because value() returns an empty string for a missing key.
                if (passwords.value(text("email")) != text("password") || !passwords.contains(text("email")))
                    return errorReply(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
                return session(text("email"));
            }
            if (grant == QLatin1String("refresh_token")) {
                const auto found = refreshTokens.constFind(text("refresh_token"));
                if (found == refreshTokens.constEnd())
                    return errorReply(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token"));
                const QString email = found.value();
                // Refresh tokens are single-use: a second refresh with the same token gets
                // refresh_token_not_found.
                refreshTokens.erase(found);
                return session(email);
            }
            if (grant == QLatin1String("pkce")) {
                // Auth codes are never erased, so the same code can be exchanged more than once.
                const auto found = authCodes.constFind(text("auth_code"));
                if (found == authCodes.constEnd())
                    return errorReply(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state"));
                // The stored challenge must equal the challenge PKCE::challenge derives from the
                // verifier that was sent.
                if (found->first != PKCE::challenge(text("code_verifier")))
                    return errorReply(400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match"));
                return session(found->second);
            }
            if (grant == QLatin1String("id_token")) {
                const auto found = idTokens.constFind(text("id_token"));
                // Refuses a token that is unknown, that was stored with a nonce the request does
                // not repeat, or that names any provider but "google"; a token stored without a
                // nonce accepts any nonce.
                if (found == idTokens.constEnd() || (found->first && *found->first != text("nonce"))
                    || text("provider") != QLatin1String("google"))
                    return errorReply(400, QStringLiteral("bad_oauth_callback"), QStringLiteral("Bad ID token"));
                return session(found->second);
            }
            // Also reached when grant_type is missing.
            return errorReply(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
        }
        if (request.path == "/auth/v1/signup") {
            if (passwords.contains(text("email")))
                return errorReply(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
            // Counts UTF-16 units, so a seven-character password is refused and an eight-character
            // one passes.
            if (text("password").size() < 8)
                return errorReply(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 8 characters."));
            // The account is stored before the confirmation branch, so a later password grant
            // works even after a sign-up that awaited confirmation.
            passwords.insert(text("email"), text("password"));
            // This reply has no tokens and does not call session(), so `issued` and the latest
            // tokens stay as they were.
            if (signUpNeedsConfirmation)
                return ScriptedReply::json(QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("user-") + text("email")},
                                                                     {QStringLiteral("email"), text("email")}})
                                               .toJson(QJsonDocument::Compact));
            return session(text("email"));
        }
        // Recovery always succeeds with an empty object and checks nothing.
        if (request.path == "/auth/v1/recover")
            return ScriptedReply::json("{}");
        // Any other path, including a GET already refused above, ends here.
        return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    }
};

FakeAuthServer::FakeAuthServer() : m_state(std::make_shared<State>())
{
    // The lambda holds its own reference to the State, so the State lives as long as the handler
    // that the HTTP server keeps.
    m_http.setHandler([state = m_state](const RecordedRequest &request) { return state->answer(request); });
}

FakeAuthServer::~FakeAuthServer() = default;

bool FakeAuthServer::listen()
{
    return m_http.listen();
}

SupabaseConfig FakeAuthServer::config() const
{
    // The port is 0 until listen() has succeeded, so the config is only usable after that.
    return {QStringLiteral("http://127.0.0.1:%1").arg(m_http.port()), publishableKey};
}

void FakeAuthServer::addUser(const QString &email, const QString &password)
{
    std::lock_guard lock(m_state->mutex);
    m_state->passwords.insert(email, password);
}

void FakeAuthServer::setSignUpNeedsConfirmation(bool needed)
{
    std::lock_guard lock(m_state->mutex);
    m_state->signUpNeedsConfirmation = needed;
}

void FakeAuthServer::addAuthCode(const QString &code, const QString &codeChallenge, const QString &email)
{
    std::lock_guard lock(m_state->mutex);
    m_state->authCodes.insert(code, {codeChallenge, email});
}

void FakeAuthServer::addIdToken(const QString &idToken, const QString &email, const std::optional<QString> &nonce)
{
    std::lock_guard lock(m_state->mutex);
    m_state->idTokens.insert(idToken, {nonce, email});
}

void FakeAuthServer::setExpiresAt(const QDateTime &expiresAt)
{
    std::lock_guard lock(m_state->mutex);
    m_state->expiresAt = expiresAt;
}

void FakeAuthServer::revokeRefreshTokens()
{
    std::lock_guard lock(m_state->mutex);
    m_state->refreshTokens.clear();
}

// Counts the HTTP server's recorded requests, so refused requests and ones answered from the queue
// count too, and forgetRequests resets the tally; an empty grant type counts every request to the
// path.
int FakeAuthServer::count(const QString &path, const QString &grantType) const
{
    int n = 0;
    for (const RecordedRequest &request : m_http.requests()) {
        if (QString::fromLatin1(request.path) != path)
            continue;
        if (grantType.isEmpty()
            || QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("grant_type")) == grantType)
            ++n;
    }
    return n;
}

// Empty until the first session is issued.
QString FakeAuthServer::lastAccessToken() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastAccessToken;
}

QString FakeAuthServer::lastRefreshToken() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastRefreshToken;
}

} // namespace murvane::test
