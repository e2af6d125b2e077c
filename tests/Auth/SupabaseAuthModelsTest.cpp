/*
 * Tests the pure helpers behind the auth client: endpoint URLs built from a project URL, decoding
 * of token and sign-up replies, JWT claims, the mapping of error replies to SupabaseAuthError
 * kinds and user messages, the id-token body, the OAuth callback, and tokens stored as JSON. Each
 * is a data-driven pair whose rows state the rules: which source wins, what counts as unusable,
 * and how out-of-range numbers are skipped or clamped. The decoders take the current time as a
 * parameter, and the fixed now below makes the expected expiries exact.
 */
#include "Auth/SupabaseAuthModels.h"
#include "testlib/FakeAuthServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace murvane;
using Kind = SupabaseAuthError::Kind;
using Error = SupabaseAuthError;
namespace Models = SupabaseAuthModels;

// Registered so these types can be used as QTest data columns.
Q_DECLARE_METATYPE(SupabaseAuthError)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

SupabaseConfig project(const QString &url)
{
    return {url, QStringLiteral("key")};
}

// A fixed clock passed to the decoders; claimExpiry, 500 seconds later, is the exp claim in the
// default access token.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const QDateTime claimExpiry = QDateTime::fromSecsSinceEpoch(1'800'000'500, Qt::UTC);

// Builds a token reply from extra members and adds the default access token unless extra sets its
// own, so an empty or malformed token given in extra is kept as is.
QByteArray tokenReply(const QJsonObject &extra, const QString &accessToken = test::makeJwt(
                                                    QStringLiteral("u1"), QStringLiteral("a@b.c"), claimExpiry))
{
    QJsonObject object = extra;
    if (!object.contains(QStringLiteral("access_token")))
        object.insert(QStringLiteral("access_token"), accessToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Wraps a given payload in a three-part token with placeholder header and signature, encoding the
// payload as unpadded base64url.
QString jwtWithPayload(const QByteArray &payloadJson)
{
    return QStringLiteral("h.%1.s").arg(QString::fromLatin1(
        payloadJson.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

} // namespace

class SupabaseAuthModelsTest : public QObject {
    Q_OBJECT

private slots:
    void endpointUrls_data();
    void endpointUrls();
    void unusableProjectUrlsFailEveryBuilder_data();
    void unusableProjectUrlsFailEveryBuilder();
    void decodeTokens_data();
    void decodeTokens();
    void jwtClaims_data();
    void jwtClaims();
    void signUpOutcome_data();
    void signUpOutcome();
    void decodeAuthError_data();
    void decodeAuthError();
    void userMessages_data();
    void userMessages();
    void idTokenBody();
    void parseOAuthCallback_data();
    void parseOAuthCallback();
    void storedTokensRoundTrip();
    void storedExpiryOutOfRangeReadsAsExpired_data();
    void storedExpiryOutOfRangeReadsAsExpired();
};

void SupabaseAuthModelsTest::endpointUrls_data()
{
    QTest::addColumn<QString>("projectURL");
    QTest::addColumn<QString>("tokenURL");
    // Every row must resolve to the project URL with "/auth/v1/token" appended and grant_type set
    // as the only query.
    QTest::newRow("bare") << "https://p.example" << "https://p.example/auth/v1/token?grant_type=password";
    // Surrounding blanks and any number of trailing slashes are trimmed before the path is added.
    QTest::newRow("blanks and trailing slashes") << "  https://p.example///\n"
                                                 << "https://p.example/auth/v1/token?grant_type=password";
    QTest::newRow("capital scheme") << "HTTPS://p.example" << "https://p.example/auth/v1/token?grant_type=password";
    // A path on the project URL stays in front of "/auth/v1/token", while its query "x=1" is
    // dropped for grant_type.
    QTest::newRow("path kept in front, query replaced") << "https://p.example/base?x=1"
                                                        << "https://p.example/base/auth/v1/token?grant_type=password";
    // Plain http is accepted here because the host is loopback.
    QTest::newRow("plain http to loopback") << "http://127.0.0.1:5555"
                                            << "http://127.0.0.1:5555/auth/v1/token?grant_type=password";
}

void SupabaseAuthModelsTest::endpointUrls()
{
    QFETCH(QString, projectURL);
    QFETCH(QString, tokenURL);
    const auto token = Models::tokenURL(project(projectURL), QStringLiteral("password"));
    QVERIFY(token);
    QCOMPARE(token.value().toString(QUrl::FullyEncoded), tokenURL);

    // The recovery redirect keeps ":" and "/" literal; a space becomes %20.
    const auto recover = Models::recoverURL(project(QStringLiteral("https://p.example")),
                                            QStringLiteral("https://site.example/reset password"));
    QVERIFY(recover);
    QCOMPARE(recover.value().toString(QUrl::FullyEncoded),
             QStringLiteral("https://p.example/auth/v1/recover?redirect_to=https://site.example/reset%20password"));
}

void SupabaseAuthModelsTest::unusableProjectUrlsFailEveryBuilder_data()
{
    QTest::addColumn<QString>("projectURL");
    QTest::newRow("empty") << "";
    // Once blanks and the slash are trimmed nothing is left, so this fails like the empty string.
    QTest::newRow("blank") << "  /";
    QTest::newRow("other scheme") << "ftp://p.example";
    QTest::newRow("no host") << "https://";
    QTest::newRow("not a URL") << "https://exa mple.com";
    // Passwords go there: plain http counts as not configured unless it stays on this machine.
    QTest::newRow("plain http elsewhere") << "http://p.example";
}

void SupabaseAuthModelsTest::unusableProjectUrlsFailEveryBuilder()
{
    QFETCH(QString, projectURL);
    const Error badConfig = Error::of(Kind::badConfig);
    // All four builders must agree: each returns badConfig for every unusable URL.
    QCOMPARE(Models::base(project(projectURL)).error(), badConfig);
    QCOMPARE(Models::tokenURL(project(projectURL), QStringLiteral("password")).error(), badConfig);
    QCOMPARE(Models::recoverURL(project(projectURL), QStringLiteral("x")).error(), badConfig);
    QCOMPARE(Models::endpoint(project(projectURL), {QStringLiteral("signup")}).error(), badConfig);
}

void SupabaseAuthModelsTest::decodeTokens_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<QDateTime>>("expiresAt"); // nothing: `decode`
    QTest::addColumn<QString>("refreshToken");

    const QString noExp = test::makeJwt(QStringLiteral("u1"), QStringLiteral("a@b.c"), QDateTime());
    // expires_at wins even when expires_in is present; 1'900'000'000.5 seconds becomes
    // 1'900'000'000'500 ms, so fractional seconds survive to the millisecond.
    QTest::newRow("expires_at wins over expires_in")
        << tokenReply({{"expires_at", 1'900'000'000.5}, {"expires_in", 10}, {"refresh_token", "r"}})
        << std::optional(QDateTime::fromMSecsSinceEpoch(1'900'000'000'500, Qt::UTC)) << "r";
    // expires_in counts from now: 3600.25 seconds is 3'600'250 ms after the fixed clock.
    QTest::newRow("expires_in from now") << tokenReply({{"expires_in", 3600.25}})
                                         << std::optional(now.addMSecs(3'600'250)) << "";
    // With neither member present, the expiry falls back to the access token's exp claim.
    QTest::newRow("the token's exp claim") << tokenReply({}) << std::optional(claimExpiry) << "";
    // With no expiry from any source, the reply is a decode error.
    QTest::newRow("no expiry at all") << tokenReply({}, noExp) << std::optional<QDateTime>() << "";
    // An empty access token, or one of two pieces, is a decode error even with a valid expires_in.
    QTest::newRow("empty access token") << tokenReply({{"access_token", ""}, {"expires_in", 1}})
                                        << std::optional<QDateTime>() << "";
    QTest::newRow("access token of two pieces") << tokenReply({{"expires_in", 1}}, QStringLiteral("a.b"))
                                                << std::optional<QDateTime>() << "";
    // A string expires_in is a decode error, not skipped: unlike the absurd numbers below, a wrong
    // type does not fall back to the exp claim.
    QTest::newRow("expires_in as a string") << tokenReply({{"expires_in", "3600"}}) << std::optional<QDateTime>()
                                            << "";
    // A null refresh_token gives an empty refreshToken, as the expected "" shows.
    QTest::newRow("null refresh token reads as absent") << tokenReply({{"refresh_token", QJsonValue::Null}})
                                                        << std::optional(claimExpiry) << "";
    // A lifetime or expiry out of all reason is not believed; the next source given is.
    QTest::newRow("expires_in 1e17: the exp claim") << tokenReply({{"expires_in", 1e17}}) << std::optional(claimExpiry)
                                                    << "";
    QTest::newRow("expires_in 1e300: the exp claim") << tokenReply({{"expires_in", 1e300}})
                                                     << std::optional(claimExpiry) << "";
    QTest::newRow("negative expires_in: the exp claim") << tokenReply({{"expires_in", -60}})
                                                        << std::optional(claimExpiry) << "";
    // A rejected expires_at falls back to expires_in; the order is expires_at, then expires_in,
    // then the exp claim, and any value out of range is skipped.
    QTest::newRow("expires_at 1e17: expires_in") << tokenReply({{"expires_at", 1e17}, {"expires_in", 60}})
                                                 << std::optional(now.addSecs(60)) << "";
    QTest::newRow("expires_at before 1970: the exp claim") << tokenReply({{"expires_at", -1e300}})
                                                           << std::optional(claimExpiry) << "";
    // When every source is absurd and the token has no exp claim, nothing is left and the reply
    // fails.
    QTest::newRow("only absurd expiries") << tokenReply({{"expires_in", 1e300}, {"expires_at", 1e300}}, noExp)
                                          << std::optional<QDateTime>() << "";
    QTest::newRow("not JSON") << QByteArray("<html>") << std::optional<QDateTime>() << "";
    QTest::newRow("an array") << QByteArray("[]") << std::optional<QDateTime>() << "";
}

void SupabaseAuthModelsTest::decodeTokens()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<QDateTime>, expiresAt);
    QFETCH(QString, refreshToken);
    // Passing now makes the expires_in rows exact instead of depending on the wall clock.
    const auto tokens = Models::decodeTokens(body, now);
    if (!expiresAt) {
        QCOMPARE(tokens.error(), Error::of(Kind::decode));
        return;
    }
    QVERIFY(tokens);
    QCOMPARE(tokens.value().expiresAt, *expiresAt);
    QCOMPARE(tokens.value().refreshToken, refreshToken);
    // Identity comes from the claims only.
    QCOMPARE(tokens.value().userID, QStringLiteral("u1"));
    QCOMPARE(tokens.value().email, std::optional<QString>(QStringLiteral("a@b.c")));
}

void SupabaseAuthModelsTest::jwtClaims_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<std::optional<Models::JWTClaims>>("claims");

    // The exp claim 1700000000.25 reads as 1'700'000'000'250 ms, keeping the fraction.
    const Models::JWTClaims full{QStringLiteral("abc"), QStringLiteral("x@y.z"), QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC)};
    QTest::newRow("all three") << jwtWithPayload(R"({"sub":"abc","email":"x@y.z","exp":1700000000.25})")
                               << std::optional(full);
    // Payload lengths needing one and two "=" (base64url drops them).
    QTest::newRow("one pad") << jwtWithPayload(R"({"sub":"ab"})")
                             << std::optional(Models::JWTClaims{QStringLiteral("ab"), {}, {}});
    QTest::newRow("two pads") << jwtWithPayload(R"({"sub":"abcd"})")
                              << std::optional(Models::JWTClaims{QStringLiteral("abcd"), {}, {}});
    // A claim of the wrong type is treated as absent, while a sub that is missing, empty or not a
    // string rejects the whole token.
    QTest::newRow("exp as a string is absent")
        << jwtWithPayload(R"({"sub":"a","exp":"1700000000"})")
        << std::optional(Models::JWTClaims{QStringLiteral("a"), {}, {}});
    QTest::newRow("no sub") << jwtWithPayload(R"({"email":"x@y.z"})") << std::optional<Models::JWTClaims>();
    QTest::newRow("empty sub") << jwtWithPayload(R"({"sub":""})") << std::optional<Models::JWTClaims>();
    QTest::newRow("sub not a string") << jwtWithPayload(R"({"sub":7})") << std::optional<Models::JWTClaims>();
    QTest::newRow("payload not base64") << QStringLiteral("h.*!*.s") << std::optional<Models::JWTClaims>();
    QTest::newRow("payload not an object") << jwtWithPayload("[1]") << std::optional<Models::JWTClaims>();
    // A fourth dot-separated piece makes an otherwise valid token unreadable; two pieces also fail
    // in decodeTokens, so exactly three are required.
    QTest::newRow("four pieces") << jwtWithPayload(R"({"sub":"a"})") + QStringLiteral(".x")
                                 << std::optional<Models::JWTClaims>();
}

void SupabaseAuthModelsTest::jwtClaims()
{
    QFETCH(QString, token);
    QFETCH(std::optional<Models::JWTClaims>, claims);
    QCOMPARE(Models::jwtClaims(token), claims);
}

void SupabaseAuthModelsTest::signUpOutcome_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<SignUpOutcome::Kind>>("outcome"); // nothing: `decode`
    // A reply with no access token, a null one or an empty object all mean confirmationRequired; a
    // present but empty access token is a decode error instead.
    QTest::newRow("a user, no session") << QByteArray(R"({"id":"u1","email":"a@b.c"})")
                                        << std::optional(SignUpOutcome::Kind::confirmationRequired);
    QTest::newRow("null access token") << QByteArray(R"({"access_token":null})")
                                       << std::optional(SignUpOutcome::Kind::confirmationRequired);
    QTest::newRow("empty object") << QByteArray("{}") << std::optional(SignUpOutcome::Kind::confirmationRequired);
    QTest::newRow("a session") << tokenReply({{"expires_in", 60}}) << std::optional(SignUpOutcome::Kind::signedIn);
    QTest::newRow("an unusable session") << QByteArray(R"({"access_token":""})") << std::optional<SignUpOutcome::Kind>();
    QTest::newRow("an array") << QByteArray("[]") << std::optional<SignUpOutcome::Kind>();
}

void SupabaseAuthModelsTest::signUpOutcome()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<SignUpOutcome::Kind>, outcome);
    const auto result = Models::signUpOutcome(body, now);
    if (!outcome) {
        QCOMPARE(result.error(), Error::of(Kind::decode));
        return;
    }
    QVERIFY(result);
    QCOMPARE(result.value().kind, *outcome);
    // Tokens are present exactly when the outcome is signedIn.
    QCOMPARE(result.value().tokens.has_value(), *outcome == SignUpOutcome::Kind::signedIn);
}

void SupabaseAuthModelsTest::decodeAuthError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<QByteArray>>("body");
    QTest::addColumn<SupabaseAuthError>("error");

    using Body = std::optional<QByteArray>;
    // error_code is matched case-insensitively, so "INVALID_GRANT" maps like "invalid_grant".
    QTest::newRow("invalid_grant in capitals") << 400 << Body(R"({"error_code":"INVALID_GRANT"})")
                                               << Error::of(Kind::invalidCredentials);
    QTest::newRow("refresh_token_not_found") << 400 << Body(R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})")
                                             << Error::of(Kind::invalidCredentials);
    QTest::newRow("session_expired") << 403 << Body(R"({"error_code":"session_expired"})")
                                     << Error::of(Kind::invalidCredentials);
    // When both are present error_code decides and error is ignored; the error member is read when
    // error_code is absent.
    QTest::newRow("error_code before error") << 400 << Body(R"({"error_code":"email_not_confirmed","error":"invalid_grant"})")
                                             << Error::of(Kind::emailNotConfirmed);
    QTest::newRow("only error: email_exists") << 422 << Body(R"({"error":"email_exists"})")
                                              << Error::of(Kind::userAlreadyExists);
    QTest::newRow("user_already_exists") << 422 << Body(R"({"error_code":"user_already_exists"})")
                                         << Error::of(Kind::userAlreadyExists);
    // weakPassword carries the service's msg, or an empty string when there is none; userMessages
    // shows the fallback text for that case.
    QTest::newRow("weak password with msg") << 422 << Body(R"({"error_code":"weak_password","msg":"Too short"})")
                                            << Error::weakPassword(QStringLiteral("Too short"));
    QTest::newRow("weak password without message") << 422 << Body(R"({"error_code":"weak_password"})")
                                                   << Error::weakPassword(QString());
    QTest::newRow("over_email_send_rate_limit") << 429 << Body(R"({"error_code":"over_email_send_rate_limit"})")
                                                << Error::of(Kind::rateLimited);
    QTest::newRow("over_request_rate_limit") << 400 << Body(R"({"error_code":"over_request_rate_limit"})")
                                             << Error::of(Kind::rateLimited);
    QTest::newRow("flow_state_expired") << 400 << Body(R"({"error_code":"flow_state_expired"})")
                                        << Error::of(Kind::oauthFlowFailed);
    QTest::newRow("bad_code_verifier") << 400 << Body(R"({"error_code":"bad_code_verifier"})")
                                       << Error::of(Kind::oauthFlowFailed);
    // A code with no mapping falls back to the HTTP status: 401 gives invalidCredentials and 429
    // rateLimited, whatever the body.
    QTest::newRow("unmapped code, 401") << 401 << Body(R"({"error_code":"bad_jwt","msg":"x"})")
                                        << Error::of(Kind::invalidCredentials);
    QTest::newRow("not JSON, 401") << 401 << Body("<html>") << Error::of(Kind::invalidCredentials);
    QTest::newRow("not JSON, 429") << 429 << Body("<html>") << Error::of(Kind::rateLimited);
    // Other statuses with no usable body become unknown with the status and no message; the status
    // -1 with no body is kept the same way.
    QTest::newRow("not JSON, 500") << 500 << Body("<html>") << Error::unknown(500, std::nullopt);
    QTest::newRow("no body, not HTTP") << -1 << Body() << Error::unknown(-1, std::nullopt);
    // The message is taken from msg, then message, then error_description, and the first one with
    // visible text wins.
    QTest::newRow("msg first") << 400 << Body(R"({"msg":"m1","message":"m2","error_description":"m3"})")
                               << Error::unknown(400, QStringLiteral("m1"));
    QTest::newRow("error_description last") << 400 << Body(R"({"error":"x","error_description":"m3"})")
                                            << Error::unknown(400, QStringLiteral("m3"));
    // An empty "msg" must not hide the "message" beside it: the user never sees an empty error.
    QTest::newRow("empty msg, message given") << 400 << Body(R"({"msg":"","message":"Use a longer password"})")
                                              << Error::unknown(400, QStringLiteral("Use a longer password"));
    QTest::newRow("every message empty") << 400 << Body(R"({"msg":"","message":" "})") << Error::unknown(400, std::nullopt);
    // One member of the wrong type makes the whole body unusable: even the valid error_code is
    // ignored and only the status remains.
    QTest::newRow("a member of the wrong type") << 400 << Body(R"({"error_code":"invalid_grant","msg":3})")
                                                << Error::unknown(400, std::nullopt);
}

void SupabaseAuthModelsTest::decodeAuthError()
{
    QFETCH(int, status);
    QFETCH(std::optional<QByteArray>, body);
    QFETCH(SupabaseAuthError, error);
    const SupabaseAuthError decoded = Models::decodeAuthError(status, body);
    QCOMPARE(decoded, error);
    // Every decoded error must give a user message with visible text.
    QVERIFY(!decoded.userMessage().trimmed().isEmpty());
}

void SupabaseAuthModelsTest::userMessages_data()
{
    QTest::addColumn<SupabaseAuthError>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("weak, service text") << Error::weakPassword(QStringLiteral("Add a digit.")) << "Add a digit.";
    // An empty service text falls back to a fixed message instead of showing nothing.
    QTest::newRow("weak, empty") << Error::weakPassword(QString()) << "Password is too weak.";
    QTest::newRow("unknown with message") << Error::unknown(400, QStringLiteral("Nope")) << "Nope";
    QTest::newRow("unknown, 500") << Error::unknown(500, std::nullopt) << "Account service error (HTTP 500).";
    // Without a message the status number is shown, even -1.
    QTest::newRow("unknown, not HTTP") << Error::unknown(-1, std::nullopt) << "Account service error (HTTP -1).";
    // An empty message counts as none.
    QTest::newRow("unknown, empty message") << Error::unknown(400, QString()) << "Account service error (HTTP 400).";
    QTest::newRow("badConfig") << Error::of(Kind::badConfig) << "Account service is misconfigured in this build.";
    QTest::newRow("invalidCredentials") << Error::of(Kind::invalidCredentials) << "Wrong email or password.";
    QTest::newRow("emailNotConfirmed") << Error::of(Kind::emailNotConfirmed)
                                       << "Check your email and click the confirmation link first.";
    QTest::newRow("userAlreadyExists") << Error::of(Kind::userAlreadyExists)
                                       << QString::fromUtf8("That email already has an account \u2014 sign in instead.");
    QTest::newRow("rateLimited") << Error::of(Kind::rateLimited)
                                 << QString::fromUtf8("Too many attempts \u2014 wait a minute and try again.");
    QTest::newRow("network") << Error::of(Kind::network) << "Can't reach the account service.";
    QTest::newRow("decode") << Error::of(Kind::decode) << "Unexpected response from the account service.";
    QTest::newRow("signedOut") << Error::of(Kind::signedOut) << QString::fromUtf8("Signed out \u2014 sign in again.");
    QTest::newRow("oauthFlowFailed") << Error::of(Kind::oauthFlowFailed)
                                     << QString::fromUtf8("Sign-in didn't finish \u2014 try again.");
}

void SupabaseAuthModelsTest::userMessages()
{
    QFETCH(SupabaseAuthError, error);
    QFETCH(QString, message);
    QCOMPARE(error.userMessage(), message);
}

void SupabaseAuthModelsTest::idTokenBody()
{
    const QJsonObject withoutAccess =
        QJsonDocument::fromJson(Models::idTokenBody(OAuthProvider::google, QStringLiteral("id"), std::nullopt,
                                                    QStringLiteral("raw")))
            .object();
    // A nullopt access token leaves the member out.
    QCOMPARE(withoutAccess, (QJsonObject{{"provider", "google"}, {"id_token", "id"}, {"nonce", "raw"}}));
    // An empty access token given is still sent.
    const QJsonObject withAccess = QJsonDocument::fromJson(Models::idTokenBody(OAuthProvider::apple, QStringLiteral("id"),
                                                                               QString(), QStringLiteral("raw")))
                                       .object();
    // The provider name comes from the enum value, so apple is written as "apple".
    QCOMPARE(withAccess, (QJsonObject{{"provider", "apple"}, {"id_token", "id"}, {"nonce", "raw"}, {"access_token", ""}}));
}

void SupabaseAuthModelsTest::parseOAuthCallback_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("code"); // empty: oauthFlowFailed
    QTest::newRow("code") << "murvane://auth-callback?code=c-1" << "c-1";
    // Only the first code is taken, and neither the scheme nor the path of the URL is checked.
    QTest::newRow("two codes: the first") << "murvane://auth-callback?code=first&code=second" << "first";
    QTest::newRow("scheme and path not examined") << "other://x/y?code=c" << "c";
    QTest::newRow("encoded value") << "murvane://auth-callback?code=a%2Fb" << "a/b";
    QTest::newRow("only an error") << "murvane://auth-callback?error=access_denied" << "";
    QTest::newRow("empty code") << "murvane://auth-callback?code=" << "";
    // The name must be exactly "code" with a non-empty value; a bare "code", an empty value or
    // "Code" fails as oauthFlowFailed.
    QTest::newRow("code without value") << "murvane://auth-callback?code&x=1" << "";
    QTest::newRow("name differs in case") << "murvane://auth-callback?Code=c" << "";
    QTest::newRow("no query") << "murvane://auth-callback" << "";
}

void SupabaseAuthModelsTest::parseOAuthCallback()
{
    QFETCH(QString, url);
    QFETCH(QString, code);
    // Only the query matters here; an empty expected code means the row expects oauthFlowFailed.
    const auto parsed = Models::parseOAuthCallback(QUrl(url));
    if (code.isEmpty())
        QCOMPARE(parsed.error(), Error::of(Kind::oauthFlowFailed));
    else
        QCOMPARE(parsed.value(), code);
}

void SupabaseAuthModelsTest::storedTokensRoundTrip()
{
    // The expiry is 1'500 ms after 978'307'200'000 ms since 1970, which the check below expects to
    // store as 1.5 seconds.
    const AuthTokens tokens{QStringLiteral("a.b.c"), QStringLiteral("r"),
                            QDateTime::fromMSecsSinceEpoch(978'307'200'000 + 1'500, Qt::UTC), QStringLiteral("u"),
                            QStringLiteral("e@x.y")};
    const QByteArray json = tokens.toStoredJson();
    // The stored JSON is compact, with no spaces.
    QVERIFY(!json.contains(' '));
    // Seconds since 2001-01-01 00:00 UTC.
    QCOMPARE(QJsonDocument::fromJson(json).object().value("expiresAt").toDouble(), 1.5);
    QCOMPARE(AuthTokens::fromStoredJson(json), std::optional(tokens));

    AuthTokens withoutEmail = tokens;
    withoutEmail.email.reset();
    // A missing email is left out of the stored JSON rather than written as null, and it reads
    // back as absent.
    QVERIFY(!withoutEmail.toStoredJson().contains("email"));
    QCOMPARE(AuthTokens::fromStoredJson(withoutEmail.toStoredJson()), std::optional(withoutEmail));

    // Members in any order are read; a missing or mistyped required member is no session.
    QVERIFY(AuthTokens::fromStoredJson(R"({"userID":"u","expiresAt":0,"refreshToken":"","accessToken":"a"})"));
    QVERIFY(!AuthTokens::fromStoredJson(R"({"userID":"u","expiresAt":0,"accessToken":"a"})"));
    QVERIFY(!AuthTokens::fromStoredJson(R"({"userID":"u","expiresAt":"0","refreshToken":"","accessToken":"a"})"));
    QVERIFY(!AuthTokens::fromStoredJson("not json"));
    // Bytes that aren't valid UTF-8 are rejected like any other non-JSON input.
    QVERIFY(!AuthTokens::fromStoredJson("\xff\xfe{}"));
}

void SupabaseAuthModelsTest::storedExpiryOutOfRangeReadsAsExpired_data()
{
    QTest::addColumn<double>("expiresAt");
    QTest::newRow("1e17") << 1e17;
    QTest::newRow("1e300") << 1e300;
    QTest::newRow("-1e300") << -1e300;
    // The stored value counts from 2001, so -978'307'201 seconds is one second before 1970, out of
    // range on the low side.
    QTest::newRow("before 1970") << -978'307'201.0;
}

// Read as expired, the session refreshes once and stores a sane expiry; an overflowed conversion
// would read as long past and refresh at every call.
void SupabaseAuthModelsTest::storedExpiryOutOfRangeReadsAsExpired()
{
    QFETCH(double, expiresAt);
    const QJsonObject stored{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresAt", expiresAt}, {"userID", "u"}};
    const auto tokens = AuthTokens::fromStoredJson(QJsonDocument(stored).toJson());
    QVERIFY(tokens);
    // Every out-of-range value reads as exactly 0 ms since 1970, while the rest of the record
    // still loads.
    QCOMPARE(tokens->expiresAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    QCOMPARE(tokens->refreshToken, QStringLiteral("r"));
}

QTEST_GUILESS_MAIN(SupabaseAuthModelsTest)
#include "SupabaseAuthModelsTest.moc"
