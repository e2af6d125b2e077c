#pragma once
// The sign-in service's wire protocol as pure functions: endpoint URLs, the decoding of token,
// sign-up and error replies, the claims of an access token, and the code of a browser callback.

#include "Auth/AuthTokens.h"
#include "Auth/OAuthProvider.h"
#include "Auth/SupabaseAuthError.h"
#include "Auth/SupabaseConfig.h"
#include "Support/JsonMemberReader.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace murvane::SupabaseAuthModels {

struct JWTClaims {
    QString userID;
    std::optional<QString> email;
    std::optional<QDateTime> expiresAt;

    bool operator==(const JWTClaims &) const = default;
};

// A reply object read by `read` (a JsonMemberReader & to T); nothing when the body is no JSON
// object or a member has the wrong type.
template <typename T, typename Read>
std::optional<T> readObject(const QByteArray &body, Read read)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(body);
    if (!object)
        return std::nullopt;
    JsonMemberReader reader(object.value());
    T value = read(reader);
    if (!reader.ok())
        return std::nullopt;
    return value;
}

// The callback the service sends the browser to at the end of a browser sign-in.
inline const QString callbackURL = QStringLiteral("murvane://auth-callback");

// The trimmed project URL without trailing slashes. It must be https, or http to a loopback
// host; anything else is `badConfig`.
Result<QUrl, SupabaseAuthError> base(const SupabaseConfig &config);
// `base` + "/auth/v1/<segment>" (segments, in order).
Result<QUrl, SupabaseAuthError> endpoint(const SupabaseConfig &config, const QStringList &segments);
Result<QUrl, SupabaseAuthError> tokenURL(const SupabaseConfig &config, const QString &grantType);
Result<QUrl, SupabaseAuthError> recoverURL(const SupabaseConfig &config, const QString &redirectTo);

// `url` with its query replaced by the items in order, each name and value percent-encoded as a
// query requires (":" and "/" stay literal, a space is %20).
QUrl withQuery(QUrl url, const QList<std::pair<QString, QString>> &items);

Result<AuthTokens, SupabaseAuthError> decodeTokens(const QByteArray &body, const QDateTime &now);
Result<SignUpOutcome, SupabaseAuthError> signUpOutcome(const QByteArray &body, const QDateTime &now);
// The payload of a JSON Web Token, signature unchecked; nothing without a usable "sub".
std::optional<JWTClaims> jwtClaims(const QString &token);
// Never fails; `status` is -1 for a reply that is not HTTP.
SupabaseAuthError decodeAuthError(int status, const std::optional<QByteArray> &body);
QByteArray idTokenBody(OAuthProvider provider, const QString &idToken, const std::optional<QString> &accessToken,
                       const QString &nonce);
// The value of the query's first item of that name (percent-decoded, "+" kept); nothing when
// there is none or that item has no "=".
std::optional<QString> firstQueryValue(const QUrl &url, const QString &name);
// The value of the callback's first "code" item when it is not empty, or `oauthFlowFailed`.
Result<QString, SupabaseAuthError> parseOAuthCallback(const QUrl &url);

} // namespace murvane::SupabaseAuthModels
