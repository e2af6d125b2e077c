/*
 * Builds each step of Google's installed-app code flow: the authorize URL, the check of the URL
 * Google redirects back to, and the form-encoded exchange of the code for Google's tokens. The
 * redirect scheme comes from the client id, and the same redirect URI goes into both the authorize
 * URL and the token request. exchange() posts tokenRequestBody() to the token endpoint and hands
 * the reply body to idToken(). A transport failure becomes `network`, and every other failure
 * becomes `oauthFlowFailed`.
 */
#include "Auth/GoogleNativeAuth.h"

#include "Auth/SupabaseAuthModels.h"
#include "Support/BuildConfig.h"
#include "Support/Log.h"

#include <QCryptographicHash>
#include <QStringList>

namespace murvane {

QString GoogleOAuthClient::redirectScheme() const
{
    // Example: "123-abc.apps.googleusercontent.com" gives "com.googleusercontent.apps.123-abc"; an
    // id without dots comes back unchanged.
    QStringList labels = clientId.split(QLatin1Char('.'));
    std::reverse(labels.begin(), labels.end());
    return labels.join(QLatin1Char('.'));
}

QString GoogleOAuthClient::redirectUri() const
{
    return redirectScheme() + QStringLiteral(":/oauthredirect");
}

GoogleOAuthClient GoogleOAuthClient::builtIn()
{
    return {QString::fromUtf8(BuildConfig::googleClientID),
            QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
            QUrl(QStringLiteral("https://oauth2.googleapis.com/token"))};
}

namespace GoogleNativeAuth {

namespace {

Failure<SupabaseAuthError> flowFailed()
{
    return Failure{SupabaseAuthError::of(SupabaseAuthError::Kind::oauthFlowFailed)};
}

} // namespace

QString hashedNonce(const QString &rawNonce)
{
    // toHex() gives lower-case digits, so the same raw nonce always yields the same 64-character
    // string.
    return QString::fromLatin1(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QUrl authorizeURL(const GoogleOAuthClient &client, const QString &codeChallenge, const QString &state,
                  const QString &hashedNonce)
{
    // "prompt=select_account" makes Google show its account chooser even when only one account is
    // signed in; the nonce passed here is already hashed.
    return SupabaseAuthModels::withQuery(client.authorizeEndpoint,
                                         {
                                             {QStringLiteral("client_id"), client.clientId},
                                             {QStringLiteral("redirect_uri"), client.redirectUri()},
                                             {QStringLiteral("response_type"), QStringLiteral("code")},
                                             {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                                             {QStringLiteral("code_challenge"), codeChallenge},
                                             {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                             {QStringLiteral("state"), state},
                                             {QStringLiteral("nonce"), hashedNonce},
                                             {QStringLiteral("prompt"), QStringLiteral("select_account")},
                                         });
}

Result<QString, CallbackError> parseCallback(const QUrl &url, const QString &expectedState)
{
    // Checks run in a fixed order: an "error" member wins over everything, then the state, then
    // the code. For example, "?state=s&code=" with expected state "s" fails on the empty code.
    const auto failed = [] { return Failure{CallbackError{SupabaseAuthError::of(SupabaseAuthError::Kind::oauthFlowFailed)}}; };
    using SupabaseAuthModels::firstQueryValue;
    if (const std::optional<QString> error = firstQueryValue(url, QStringLiteral("error"))) {
        if (*error == QLatin1String("access_denied"))
            return Failure{CallbackError{WebAuthCancelled{}}};
        return failed();
    }
    const std::optional<QString> state = firstQueryValue(url, QStringLiteral("state"));
    if (!state || *state != expectedState)
        return failed();
    const std::optional<QString> code = firstQueryValue(url, QStringLiteral("code"));
    if (!code || code->isEmpty())
        return failed();
    return *code;
}

QByteArray tokenRequestBody(const GoogleOAuthClient &client, const QString &code, const QString &verifier)
{
    const QList<std::pair<QByteArray, QString>> pairs{
        {"client_id", client.clientId},
        {"code", code},
        {"code_verifier", verifier},
        {"grant_type", QStringLiteral("authorization_code")},
        {"redirect_uri", client.redirectUri()},
    };
    QByteArrayList encoded;
    // Only unreserved characters stay as they are: exactly what toPercentEncoding keeps.
    for (const auto &[key, value] : pairs)
        encoded.append(key + '=' + QUrl::toPercentEncoding(value));
    return encoded.join('&');
}

Result<GoogleTokens, SupabaseAuthError> idToken(const QByteArray &tokenResponse)
{
    const std::optional<GoogleTokens> tokens =
        SupabaseAuthModels::readObject<GoogleTokens>(tokenResponse, [](JsonMemberReader &reader) {
            // A missing id_token becomes an empty string, so the check below fails it with the
            // same error as an unreadable body.
            return GoogleTokens{reader.optionalString(QStringLiteral("id_token")).value_or(QString()),
                                reader.optionalString(QStringLiteral("access_token"))};
        });
    if (!tokens || tokens->idToken.isEmpty())
        return flowFailed();
    return *tokens;
}

void exchange(const GoogleOAuthClient &client, const QString &code, const QString &verifier, const HttpClient &http,
              std::function<void(Result<GoogleTokens, SupabaseAuthError>)> done, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = "POST";
    request.url = client.tokenEndpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = tokenRequestBody(client, code, verifier);
    request.timeout = timeout;
    // Nothing else holds this default CancellationToken, so the request runs until it answers or
    // times out.
    http.send(request, CancellationToken(), [done = std::move(done)](HttpResult result) {
        if (!result) {
            Log::stt().notice(QStringLiteral("google token transport error: ") + result.error().message);
            done(Failure{SupabaseAuthError::of(SupabaseAuthError::Kind::network)});
            return;
        }
        // A non-success status is logged by its code only, and the body is not read.
        if (!result.value().isSuccess()) {
            Log::stt().notice(QStringLiteral("google token HTTP %1").arg(result.value().status));
            done(flowFailed());
            return;
        }
        done(idToken(result.value().body));
    });
}

} // namespace GoogleNativeAuth

} // namespace murvane
