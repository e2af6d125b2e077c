/*
 * Checks the Google desktop sign-in helpers one piece at a time: PKCE values, the nonce hash, the
 * client's redirect scheme, the authorize URL, callback parsing, the token request body, reading
 * tokens from the reply, and the HTTP exchange against the fixture's local server. The pure
 * functions are compared with exact strings, so parameter order and percent-encoding are pinned as
 * well as content. The exchange test sends its requests in sequence on one fixture and checks the
 * fixture's log after each one; the log keeps earlier lines, so its size grows across the test.
 */
#include "Auth/GoogleNativeAuth.h"
#include "Auth/PKCE.h"
#include "testlib/NetworkClientFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <future>

using namespace murvane;
using Kind = SupabaseAuthError::Kind;
using Error = SupabaseAuthError;
using CallbackError = GoogleNativeAuth::CallbackError;

// Registered so QTest can keep this error type in a data column for parseCallback.
Q_DECLARE_METATYPE(CallbackError)

namespace {

const GoogleOAuthClient client{QStringLiteral("123-abc.apps.googleusercontent.com"),
                               QUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth")),
                               QUrl(QStringLiteral("https://oauth2.example/token"))};

} // namespace

class GoogleNativeAuthTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    GoogleNativeAuthTest() : NetworkClientFixture(QStringLiteral("stt")) {}

private:
    // Wraps the asynchronous exchange so a test reads its result directly; the promise is shared,
    // so the callback holds its own reference wherever and whenever it runs.
    Result<GoogleNativeAuth::GoogleTokens, SupabaseAuthError> exchange(std::chrono::milliseconds timeout = GoogleNativeAuth::exchangeTimeout)
    {
        GoogleOAuthClient local = client;
        local.tokenEndpoint = server().url(QStringLiteral("/token"));
        auto promise = std::make_shared<std::promise<Result<GoogleNativeAuth::GoogleTokens, SupabaseAuthError>>>();
        auto answer = promise->get_future();
        // "c/1+" holds characters that must be percent-encoded in the form body, as
        // exchangeOutcomes checks.
        GoogleNativeAuth::exchange(local, QStringLiteral("c/1+"), QStringLiteral("ver"), http(),
                                   [promise](auto result) { promise->set_value(result); }, timeout);
        // A ten-second cap turns a callback that never comes into a failed comparison instead of a
        // hung test.
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return Failure{Error::unknown(-2, QStringLiteral("no answer"))};
        return answer.get();
    }

private slots:
    void pkceValues();
    void hashedNonce();
    void redirect();
    void desktopFileRegistersBothSchemes();
    void authorizeURL();
    void parseCallback_data();
    void parseCallback();
    void tokenRequestBody();
    void idTokenFromResponse_data();
    void idTokenFromResponse();
    void exchangeOutcomes();
};

void GoogleNativeAuthTest::pkceValues()
{
    // RFC 7636, appendix B.
    QCOMPARE(PKCE::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // 43 unpadded base64url characters is the length 32 bytes encode to; both the verifier and its
    // challenge must have this shape.
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString first = PKCE::verifier();
    const QString second = PKCE::verifier();
    QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));
    QVERIFY(shape.match(second).hasMatch());
    QVERIFY(first != second);
    QVERIFY(shape.match(PKCE::challenge(first)).hasMatch());
}

void GoogleNativeAuthTest::hashedNonce()
{
    // The expected digests are fixed lowercase hex strings, and an empty input still hashes rather
    // than failing.
    QCOMPARE(GoogleNativeAuth::hashedNonce(QString()),
             QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QCOMPARE(GoogleNativeAuth::hashedNonce(QStringLiteral("abc")),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

void GoogleNativeAuthTest::redirect()
{
    // The scheme is the client ID's dot-separated parts in reverse order:
    // "123-abc.apps.googleusercontent.com" becomes "com.googleusercontent.apps.123-abc", and the
    // redirect URI adds ":/oauthredirect".
    QCOMPARE(client.redirectScheme(), QStringLiteral("com.googleusercontent.apps.123-abc"));
    QCOMPARE(client.redirectUri(), QStringLiteral("com.googleusercontent.apps.123-abc:/oauthredirect"));
    QCOMPARE(GoogleOAuthClient::builtIn().authorizeEndpoint.toString(),
             QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QCOMPARE(GoogleOAuthClient::builtIn().tokenEndpoint.toString(), QStringLiteral("https://oauth2.googleapis.com/token"));
}

void GoogleNativeAuthTest::desktopFileRegistersBothSchemes()
{
    // The build writes it beside tests/.
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/../murvane.desktop"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Exec must take a URL argument (%u), and MimeType must list the app's own scheme, then the
    // built-in Google redirect scheme, with the trailing semicolon.
    QVERIFY(lines.contains(QStringLiteral("Exec=murvane %u")));
    QVERIFY(lines.contains(QStringLiteral("MimeType=x-scheme-handler/murvane;x-scheme-handler/%1;")
                               .arg(GoogleOAuthClient::builtIn().redirectScheme())));
}

void GoogleNativeAuthTest::authorizeURL()
{
    const QUrl url = GoogleNativeAuth::authorizeURL(client, QStringLiteral("chal"), QStringLiteral("st"),
                                                    QStringLiteral("hash"));
    // The exact string fixes the parameter order; the scope's spaces appear as %20, the challenge
    // method is upper-case S256, and prompt=select_account is included.
    QCOMPARE(url.toString(QUrl::FullyEncoded),
             QStringLiteral("https://accounts.example/o/oauth2/v2/auth?client_id=123-abc.apps.googleusercontent.com"
                            "&redirect_uri=com.googleusercontent.apps.123-abc:/oauthredirect&response_type=code"
                            "&scope=openid%20email%20profile&code_challenge=chal&code_challenge_method=S256&state=st"
                            "&nonce=hash&prompt=select_account"));
}

void GoogleNativeAuthTest::parseCallback_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("code"); // empty: the error below
    QTest::addColumn<CallbackError>("error");
    // Rows that expect a code ignore the error column, so they carry this value only to fill it.
    const CallbackError failed = Error::of(Kind::oauthFlowFailed);
    QTest::newRow("code and state") << "state=S1&code=4/0Ab" << "4/0Ab" << failed;
    // access_denied counts as the user declining and wins over a code in the same callback; any
    // other error, even an empty one, is a flow failure.
    QTest::newRow("declined, despite a code") << "error=access_denied&state=S1&code=c" << "" << CallbackError{WebAuthCancelled{}};
    QTest::newRow("other error") << "error=server_error&state=S1" << "" << failed;
    QTest::newRow("empty error") << "error=&state=S1&code=c" << "" << failed;
    // State is compared case-sensitively against "S1", so "s1" fails.
    QTest::newRow("state differs in case") << "state=s1&code=c" << "" << failed;
    QTest::newRow("no state") << "code=c" << "" << failed;
    QTest::newRow("empty code") << "state=S1&code=" << "" << failed;
    // With two state values only the first is checked, so "S1&state=x" passes and the code is
    // returned.
    QTest::newRow("first state decides") << "state=S1&state=x&code=c" << "c" << failed;
}

void GoogleNativeAuthTest::parseCallback()
{
    QFETCH(QString, query);
    QFETCH(QString, code);
    QFETCH(CallbackError, error);
    const auto parsed = GoogleNativeAuth::parseCallback(
        QUrl(QStringLiteral("com.googleusercontent.apps.123-abc:/oauthredirect?") + query), QStringLiteral("S1"));
    // An empty expected code means the row expects an error; otherwise the parse must succeed with
    // that exact code.
    if (code.isEmpty())
        QVERIFY(parsed.error() == error);
    else
        QCOMPARE(parsed.value(), code);
}

void GoogleNativeAuthTest::tokenRequestBody()
{
    // Form encoding in fixed key order: "-._~" stay literal, while "/" becomes %2F, "+" %2B, ":"
    // %3A and a space %20 rather than "+", so "a/b+c-d._~" is sent as "a%2Fb%2Bc-d._~".
    QCOMPARE(GoogleNativeAuth::tokenRequestBody(client, QStringLiteral("a/b+c-d._~"), QStringLiteral("v e")),
             QByteArray("client_id=123-abc.apps.googleusercontent.com&code=a%2Fb%2Bc-d._~&code_verifier=v%20e"
                        "&grant_type=authorization_code&redirect_uri=com.googleusercontent.apps.123-abc%3A%2Foauthredirect"));
}

void GoogleNativeAuthTest::idTokenFromResponse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<GoogleNativeAuth::GoogleTokens>>("tokens");
    using Tokens = std::optional<GoogleNativeAuth::GoogleTokens>;
    QTest::newRow("both") << QByteArray(R"({"id_token":"id","access_token":"at","expires_in":3599})")
                          << Tokens({QStringLiteral("id"), QStringLiteral("at")});
    // A missing access token becomes nullopt, while an empty one is passed on as an empty string;
    // only the ID token is required.
    QTest::newRow("no access token") << QByteArray(R"({"id_token":"id"})") << Tokens({QStringLiteral("id"), std::nullopt});
    QTest::newRow("empty access token passed on") << QByteArray(R"({"id_token":"id","access_token":""})")
                                                  << Tokens({QStringLiteral("id"), QString()});
    // An empty or non-string ID token, or a body that isn't JSON, fails as oauthFlowFailed.
    QTest::newRow("empty id token") << QByteArray(R"({"id_token":""})") << Tokens();
    QTest::newRow("id token of the wrong type") << QByteArray(R"({"id_token":5})") << Tokens();
    QTest::newRow("not JSON") << QByteArray("nope") << Tokens();
}

void GoogleNativeAuthTest::idTokenFromResponse()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<GoogleNativeAuth::GoogleTokens>, tokens);
    const auto result = GoogleNativeAuth::idToken(body);
    if (tokens)
        QCOMPARE(result.value(), *tokens);
    else
        QCOMPARE(result.error(), Error::of(Kind::oauthFlowFailed));
}

void GoogleNativeAuthTest::exchangeOutcomes()
{
    server().enqueue(test::ScriptedReply::json(R"({"id_token":"gid"})"));
    // The reply has no access token, so the tokens carry nullopt for it.
    QCOMPARE(exchange().value(), (GoogleNativeAuth::GoogleTokens{QStringLiteral("gid"), std::nullopt}));
    const test::RecordedRequest sent = server().requests().first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, QByteArray("/token"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The body starts with the client ID and the encoded code "c%2F1%2B" made from the helper's
    // "c/1+".
    QVERIFY(sent.body.startsWith("client_id=123-abc.apps.googleusercontent.com&code=c%2F1%2B&code_verifier=ver&"));
    QCOMPARE(logLines(), QStringList());

    server().enqueue(test::ScriptedReply::json(R"({"error":"invalid_grant","secret":"x"})", 400));
    // The 400 reply carries an error and another member, yet the log line keeps only the status,
    // so nothing from the body is written.
    QCOMPARE(exchange().error(), Error::of(Kind::oauthFlowFailed));
    QCOMPARE(logLines(), QStringList{"google token HTTP 400"});

    server().enqueue(test::ScriptedReply::silent());
    // A silent server with a 300 ms timeout makes the exchange time out, and the timeout is
    // reported as a network error.
    QCOMPARE(exchange(std::chrono::milliseconds(300)).error(), Error::of(Kind::network));
    // The earlier 400 line is still there, so a size of two means exactly one entry for the
    // transport error.
    QCOMPARE(logLines().size(), 2);
    QVERIFY(logLines().last().startsWith("google token transport error: "));
}

QTEST_GUILESS_MAIN(GoogleNativeAuthTest)
#include "GoogleNativeAuthTest.moc"
