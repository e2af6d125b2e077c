/*
 * Builds the service's URLs and decodes its replies with no network or clock of its own: callers
 * pass the body and the current time. endpoint() builds on base(), and tokenURL() and recoverURL()
 * add one query item each. decodeTokens() relies on jwtClaims() for the user and a last-resort
 * expiry, and signUpOutcome() reuses decodeTokens(). URL failures are badConfig and malformed
 * replies are decode, while decodeAuthError() maps the service's codes and statuses to kinds.
 */
#include "Auth/SupabaseAuthModels.h"

#include "Network/BaseUrlPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

namespace murvane::SupabaseAuthModels {

namespace {

using Kind = SupabaseAuthError::Kind;

Failure<SupabaseAuthError> failure(Kind kind)
{
    return Failure{SupabaseAuthError::of(kind)};
}


// Each member is optional, so a missing one reads as empty; a wrongly typed one makes readObject
// give nothing at all.
struct TokenResponse {
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<double> expiresIn;
    std::optional<double> expiresAt;
};

std::optional<TokenResponse> decodeTokenResponse(const QByteArray &body)
{
    return readObject<TokenResponse>(body, [](JsonMemberReader &reader) {
        return TokenResponse{reader.optionalString(QStringLiteral("access_token")),
                             reader.optionalString(QStringLiteral("refresh_token")),
                             reader.optionalDouble(QStringLiteral("expires_in")),
                             reader.optionalDouble(QStringLiteral("expires_at"))};
    });
}

// Servers name their code and text in differing members, so all are read here and chosen between
// in decodeAuthError().
struct ErrorResponse {
    std::optional<QString> errorCode;
    std::optional<QString> error;
    std::optional<QString> errorDescription;
    std::optional<QString> msg;
    std::optional<QString> message;
};

std::optional<ErrorResponse> decodeErrorResponse(const QByteArray &body)
{
    return readObject<ErrorResponse>(body, [](JsonMemberReader &reader) {
        return ErrorResponse{reader.optionalString(QStringLiteral("error_code")),
                             reader.optionalString(QStringLiteral("error")),
                             reader.optionalString(QStringLiteral("error_description")),
                             reader.optionalString(QStringLiteral("msg")),
                             reader.optionalString(QStringLiteral("message"))};
    });
}

// The first of the texts that says something: an empty "msg" must not hide a "message".
std::optional<QString> firstNonBlank(std::initializer_list<const std::optional<QString> *> candidates)
{
    // Only the blank test trims; the text returned is the candidate as it came.
    for (const std::optional<QString> *candidate : candidates) {
        if (*candidate && !(*candidate)->trimmed().isEmpty())
            return **candidate;
    }
    return std::nullopt;
}

QUrl appendingPath(QUrl url, const QStringList &segments)
{
    QString path = url.path();
    for (const QString &segment : segments)
        path += QLatin1Char('/') + segment;
    url.setPath(path);
    return url;
}

Result<QUrl, SupabaseAuthError> withOneItem(Result<QUrl, SupabaseAuthError> url, const QString &name,
                                            const QString &value)
{
    if (!url)
        return url;
    const QUrl built = withQuery(url.value(), {{name, value}});
    // A value that makes the query invalid in strict mode becomes badConfig instead of a request
    // to a broken URL.
    if (!built.isValid())
        return failure(Kind::badConfig);
    return built;
}

} // namespace

Result<QUrl, SupabaseAuthError> base(const SupabaseConfig &config)
{
    QString text = config.projectURL.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return failure(Kind::badConfig);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lower-cased, so "HTTPS" passes. A URL without a host is refused.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return failure(Kind::badConfig);
    // Passwords and tokens go there: plain http only to this machine.
    if (!BaseUrlPolicy::requireSecureOrLoopback(url))
        return failure(Kind::badConfig);
    return url;
}

Result<QUrl, SupabaseAuthError> endpoint(const SupabaseConfig &config, const QStringList &segments)
{
    const Result<QUrl, SupabaseAuthError> root = base(config);
    if (!root)
        return root;
    QUrl url = appendingPath(root.value(), QStringList{QStringLiteral("auth"), QStringLiteral("v1")} + segments);
    // A query or fragment in the configured URL is dropped, so it cannot ride along on requests or
    // clash with the query added later.
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid())
        return failure(Kind::badConfig);
    return url;
}

Result<QUrl, SupabaseAuthError> tokenURL(const SupabaseConfig &config, const QString &grantType)
{
    return withOneItem(endpoint(config, {QStringLiteral("token")}), QStringLiteral("grant_type"), grantType);
}

Result<QUrl, SupabaseAuthError> recoverURL(const SupabaseConfig &config, const QString &redirectTo)
{
    return withOneItem(endpoint(config, {QStringLiteral("recover")}), QStringLiteral("redirect_to"), redirectTo);
}

QUrl withQuery(QUrl url, const QList<std::pair<QString, QString>> &items)
{
    // Every character except unreserved ones, ":" and "/" is encoded, so an "&" or "=" in a value
    // cannot split or end an item.
    static const QByteArray keptLiteral = QByteArrayLiteral(":/");
    QByteArrayList pairs;
    for (const auto &[name, value] : items)
        pairs.append(QUrl::toPercentEncoding(name, keptLiteral) + '=' + QUrl::toPercentEncoding(value, keptLiteral));
    url.setQuery(QString::fromLatin1(pairs.join('&')), QUrl::StrictMode);
    return url;
}

std::optional<JWTClaims> jwtClaims(const QString &token)
{
    // The token must have exactly header, payload and signature. Keeping empty parts holds "a..b"
    // at three pieces, and its empty payload then fails the JSON check.
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QString payload = pieces.at(1);
    // Converts base64url to standard base64: "-" and "_" become "+" and "/", then "=" pads to a
    // multiple of 4. For example, 22 characters gain two.
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    if (payload.size() % 4 != 0)
        payload.append(QString(4 - payload.size() % 4, QLatin1Char('=')));
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A character outside Latin-1 becomes "?", which the strict decoding refuses.
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(decoded.decoded);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue sub = object.value(QStringLiteral("sub"));
    // A missing, non-string or empty subject gives no user id, so the whole token is refused.
    if (!sub.isString() || sub.toString().isEmpty())
        return std::nullopt;
    JWTClaims claims{sub.toString(), std::nullopt, std::nullopt};
    const QJsonValue exp = object.value(QStringLiteral("exp"));
    // A missing or non-numeric exp leaves the expiry empty; the email is likewise kept only when
    // it is a string.
    if (exp.isDouble())
        claims.expiresAt = saneUnixTime(exp.toDouble());
    const QJsonValue email = object.value(QStringLiteral("email"));
    if (email.isString())
        claims.email = email.toString();
    return claims;
}

Result<AuthTokens, SupabaseAuthError> decodeTokens(const QByteArray &body, const QDateTime &now)
{
    const std::optional<TokenResponse> response = decodeTokenResponse(body);
    // An absent or empty access token is a decode failure, even when the JSON is otherwise well
    // formed.
    if (!response || !response->accessToken || response->accessToken->isEmpty())
        return failure(Kind::decode);
    const std::optional<JWTClaims> claims = jwtClaims(*response->accessToken);
    if (!claims)
        return failure(Kind::decode);
    // A lifetime or expiry out of all reason is not believed: the next one given is.
    std::optional<QDateTime> expiresAt;
    // Expiry sources in order: the reply's expires_at, then now plus expires_in, then the token's
    // own exp. The first that gives a time wins.
    if (response->expiresAt)
        expiresAt = saneUnixTime(*response->expiresAt);
    // expires_in must lie in [0, maxTokenLifetimeSeconds]. For example, 3600.4 at 12:00:00 UTC
    // gives 13:00:00.400 UTC.
    if (!expiresAt && response->expiresIn && *response->expiresIn >= 0.0
        && *response->expiresIn <= maxTokenLifetimeSeconds)
        expiresAt = now.addMSecs(std::llround(*response->expiresIn * 1000.0)).toUTC();
    if (!expiresAt)
        expiresAt = claims->expiresAt;
    if (!expiresAt)
        return failure(Kind::decode);
    // A reply without refresh_token gives an empty refresh token rather than a failure.
    return AuthTokens{*response->accessToken, response->refreshToken.value_or(QString()), *expiresAt, claims->userID,
                      claims->email};
}

Result<SignUpOutcome, SupabaseAuthError> signUpOutcome(const QByteArray &body, const QDateTime &now)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return failure(Kind::decode);
    const QJsonValue accessToken = document.object().value(QStringLiteral("access_token"));
    // An absent or null access_token means the account waits for e-mail confirmation. Any other
    // value, even an empty string, goes through full token decoding and can fail as decode.
    if (accessToken.isUndefined() || accessToken.isNull())
        return SignUpOutcome::confirmationRequired();
    Result<AuthTokens, SupabaseAuthError> tokens = decodeTokens(body, now);
    if (!tokens)
        return Failure{tokens.error()};
    return SignUpOutcome::signedIn(std::move(tokens).value());
}

SupabaseAuthError decodeAuthError(int status, const std::optional<QByteArray> &body)
{
    std::optional<QString> code;
    std::optional<QString> message;
    if (body) {
        if (const std::optional<ErrorResponse> response = decodeErrorResponse(*body)) {
            // error_code wins over error. Codes are lower-cased, so "Invalid_Grant" matches the
            // table.
            code = response->errorCode ? response->errorCode : response->error;
            if (code)
                code = code->toLower();
            message = firstNonBlank({&response->msg, &response->message, &response->errorDescription});
        }
    }
    if (code) {
        // Built once; each row lists codes that mean the same kind. A code in no row falls through
        // to the status checks.
        static const QList<std::pair<QStringList, Kind>> table{
            {{QStringLiteral("invalid_credentials"), QStringLiteral("invalid_grant")}, Kind::invalidCredentials},
            // How current servers refuse a refresh for good (older ones said "invalid_grant").
            {{QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
              QStringLiteral("session_not_found"), QStringLiteral("session_expired")},
             Kind::invalidCredentials},
            {{QStringLiteral("email_not_confirmed")}, Kind::emailNotConfirmed},
            {{QStringLiteral("user_already_exists"), QStringLiteral("email_exists")}, Kind::userAlreadyExists},
            {{QStringLiteral("over_request_rate_limit"), QStringLiteral("over_email_send_rate_limit")},
             Kind::rateLimited},
            {{QStringLiteral("flow_state_not_found"), QStringLiteral("flow_state_expired"),
              QStringLiteral("bad_code_verifier")},
             Kind::oauthFlowFailed},
        };
        // weak_password is handled apart because it keeps the service's text. An absent text
        // becomes an empty string, which userMessage() replaces with its default.
        if (*code == QLatin1String("weak_password"))
            return SupabaseAuthError::weakPassword(message.value_or(QString()));
        for (const auto &[codes, kind] : table) {
            if (codes.contains(*code))
                return SupabaseAuthError::of(kind);
        }
    }
    // Statuses decide only when no code matched. For example, 401 with an unlisted code is
    // invalidCredentials, while 400 with it is unknown and carries the message.
    if (status == 401)
        return SupabaseAuthError::of(Kind::invalidCredentials);
    if (status == 429)
        return SupabaseAuthError::of(Kind::rateLimited);
    return SupabaseAuthError::unknown(status, message);
}

QByteArray idTokenBody(OAuthProvider provider, const QString &idToken, const std::optional<QString> &accessToken,
                       const QString &nonce)
{
    // access_token is left out entirely when absent rather than sent as null.
    QJsonObject object{
        {QStringLiteral("provider"), rawValue(provider)},
        {QStringLiteral("id_token"), idToken},
        {QStringLiteral("nonce"), nonce},
    };
    if (accessToken)
        object.insert(QStringLiteral("access_token"), *accessToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QString> firstQueryValue(const QUrl &url, const QString &name)
{
    if (!url.hasQuery())
        return std::nullopt;
    // Works on the fully encoded query, so an encoded "&" or "=" inside a value does not split it.
    // Key and value are decoded separately, which leaves "+" as "+".
    for (const QString &pair : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding((equals < 0 ? pair : pair.left(equals)).toLatin1());
        if (key != name)
            continue;
        // A matching key without "=" ends the search with nothing rather than looking at later
        // items of the same name.
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(pair.mid(equals + 1).toLatin1());
    }
    return std::nullopt;
}

Result<QString, SupabaseAuthError> parseOAuthCallback(const QUrl &url)
{
    const std::optional<QString> code = firstQueryValue(url, QStringLiteral("code"));
    // An empty code, as in "?code=", counts as a failed flow just like a missing one.
    if (!code || code->isEmpty())
        return failure(Kind::oauthFlowFailed);
    return *code;
}

} // namespace murvane::SupabaseAuthModels
