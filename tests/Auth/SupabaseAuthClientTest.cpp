/*
 * Exercises SupabaseAuthClient against the fixture's local HTTP server. Each test scripts a reply,
 * runs one operation through await, and checks the result, the recorded request and the fixture's
 * log lines. Operations answer on another thread, so await parks the test on a future until the
 * Done callback fires or ten seconds pass. The cases cover the wire shape of every operation,
 * which statuses count as success, checks that fail before anything is sent, an empty success
 * body, and timeout and cancellation.
 */
#include "Auth/SupabaseAuthClient.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/NetworkClientFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <future>

using namespace murvane;
using Kind = SupabaseAuthError::Kind;
using Error = SupabaseAuthError;

namespace {

// Runs one client operation and waits for its answer (which arrives on the network thread).
template <typename T>
Result<T, SupabaseAuthError> await(const std::function<void(SupabaseAuthClientProtocol::Done<T>)> &call)
{
    // Shared so the callback keeps the promise alive even if it fires after the wait has given up.
    auto promise = std::make_shared<std::promise<Result<T, SupabaseAuthError>>>();
    std::future<Result<T, SupabaseAuthError>> answer = promise->get_future();
    call([promise](Result<T, SupabaseAuthError> result) { promise->set_value(std::move(result)); });
    // A distinct unknown error, instead of a hang, marks a callback that never came.
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return Failure{Error::unknown(-2, QStringLiteral("no answer"))};
    return answer.get();
}

const QByteArray tokenBody = QJsonDocument(QJsonObject{{"access_token", test::makeJwt("u1", QStringLiteral("a@b.c"),
                                                                                      QDateTime::currentDateTimeUtc().addSecs(3600))},
                                                       {"refresh_token", "r1"},
                                                       {"expires_in", 3600}})
                                 .toJson(QJsonDocument::Compact);

} // namespace

class SupabaseAuthClientTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    SupabaseAuthClientTest() : NetworkClientFixture(QStringLiteral("stt")) {}

private:
    // Points the client at the local server with key "pk-1", which every request must carry as its
    // apikey header.
    SupabaseConfig config() const { return {server().url().toString(), QStringLiteral("pk-1")}; }
    SupabaseAuthClient client(std::chrono::milliseconds timeout = SupabaseAuthClient::defaultTimeout) const
    {
        return SupabaseAuthClient(config(), http(), timeout);
    }

private slots:
    void requestShapes_data();
    void requestShapes();
    void statusDecidesSuccess_data();
    void statusDecidesSuccess();
    void failsBeforeSendingWithoutRefreshTokenOrUsableUrl();
    void emptySuccessBody();
    void transportFailuresAreNetwork();
};

void SupabaseAuthClientTest::requestShapes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QJsonObject>("body");

    // The expected body keeps the password's blanks, while the expected e-mail is the normalized
    // form of the one the test sends.
    const QJsonObject credentials{{"email", "user@example.com"}, {"password", "  Pass word "}};
    QTest::newRow("signIn") << "signIn" << "/auth/v1/token?grant_type=password" << credentials;
    QTest::newRow("signUp") << "signUp" << "/auth/v1/signup" << credentials;
    QTest::newRow("refresh") << "refresh" << "/auth/v1/token?grant_type=refresh_token"
                             << QJsonObject{{"refresh_token", "r-0"}};
    QTest::newRow("exchangeCode") << "exchangeCode" << "/auth/v1/token?grant_type=pkce"
                                  << QJsonObject{{"auth_code", "code-1"}, {"code_verifier", "ver-1"}};
    // The redirect target travels as a query parameter, not in the JSON body.
    QTest::newRow("recover") << "recover" << "/auth/v1/recover?redirect_to=https://site.example/reset-password"
                             << QJsonObject{{"email", "user@example.com"}};
    QTest::newRow("signInWithIdToken") << "signInWithIdToken" << "/auth/v1/token?grant_type=id_token"
                                       << QJsonObject{{"provider", "google"}, {"id_token", "gid"}, {"nonce", "raw"}};
}

void SupabaseAuthClientTest::requestShapes()
{
    QFETCH(QString, operation);
    QFETCH(QString, target);
    QFETCH(QJsonObject, body);
    // The token reply satisfies every operation, including signUp and recover, so each call
    // succeeds and its request can be checked.
    server().setResponse(test::ScriptedReply::json(tokenBody));
    SupabaseAuthClient c = client();
    // Blanks, a line break and capitals around the e-mail go; the password is sent as typed.
    const QString email = QStringLiteral("  User@Example.COM\n");
    const QString password = QStringLiteral("  Pass word ");
    bool ok = false;
    if (operation == "signIn")
        ok = await<AuthTokens>([&](auto done) { c.signIn(email, password, done); }).hasValue();
    else if (operation == "signUp")
        ok = await<SignUpOutcome>([&](auto done) { c.signUp(email, password, done); }).hasValue();
    else if (operation == "refresh")
        ok = await<AuthTokens>([&](auto done) { c.refresh(QStringLiteral("r-0"), done); }).hasValue();
    else if (operation == "exchangeCode")
        ok = await<AuthTokens>([&](auto done) { c.exchangeCode(QStringLiteral("code-1"), QStringLiteral("ver-1"), done); })
                 .hasValue();
    else if (operation == "recover")
        ok = await<Success>([&](auto done) {
                 c.recover(email, QStringLiteral("https://site.example/reset-password"), done);
             }).hasValue();
    else
        ok = await<AuthTokens>([&](auto done) {
                 c.signInWithIdToken(OAuthProvider::google, QStringLiteral("gid"), std::nullopt, QStringLiteral("raw"), done);
             }).hasValue();
    QVERIFY(ok);

    // Each operation sends exactly one POST, with the key in apikey, a JSON body and no
    // Authorization header.
    QCOMPARE(server().requestCount(), 1);
    const test::RecordedRequest request = server().requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(QString::fromLatin1(request.target), target);
    QCOMPARE(QJsonDocument::fromJson(request.body).object(), body);
    QCOMPARE(request.header("apikey"), QByteArray("pk-1"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!request.hasHeader("Authorization"));
}

void SupabaseAuthClientTest::statusDecidesSuccess_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<SupabaseAuthError>>("error");
    QTest::addColumn<QString>("logLine");
    // Success is bounded to 200..299: 299 still succeeds and 300 already fails, even with a valid
    // token body.
    QTest::newRow("200") << 200 << tokenBody << std::optional<Error>() << "";
    QTest::newRow("299") << 299 << tokenBody << std::optional<Error>() << "";
    // Each failure writes one log line: "supabase auth HTTP <status>: " followed by the error's
    // user message.
    QTest::newRow("300") << 300 << tokenBody << std::optional(Error::unknown(300, std::nullopt))
                         << "supabase auth HTTP 300: Account service error (HTTP 300).";
    // With no body at all, a 401 is still read as wrong credentials.
    QTest::newRow("401, empty body") << 401 << QByteArray() << std::optional(Error::of(Kind::invalidCredentials))
                                     << "supabase auth HTTP 401: Wrong email or password.";
    QTest::newRow("400, service error") << 400 << QByteArray(R"({"error_code":"email_not_confirmed","msg":"Email not confirmed"})")
                                        << std::optional(Error::of(Kind::emailNotConfirmed))
                                        << "supabase auth HTTP 400: Check your email and click the confirmation link first.";
    QTest::newRow("500") << 500 << QByteArray("oops") << std::optional(Error::unknown(500, std::nullopt))
                         << "supabase auth HTTP 500: Account service error (HTTP 500).";
}

void SupabaseAuthClientTest::statusDecidesSuccess()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(std::optional<SupabaseAuthError>, error);
    QFETCH(QString, logLine);
    server().setResponse(test::ScriptedReply::json(body, status));
    SupabaseAuthClient c = client();
    const auto tokens = await<AuthTokens>([&](auto done) { c.signIn("a@b.c", "password1", done); });
    if (error)
        QCOMPARE(tokens.error(), *error);
    else
        QCOMPARE(tokens.value().refreshToken, QStringLiteral("r1"));
    // Successes log nothing; each failure logs exactly its expected line.
    QCOMPARE(logLines(), logLine.isEmpty() ? QStringList() : QStringList{logLine});
    // The log never carries what was sent.
    QVERIFY(!logLines().join(' ').contains("password1"));
}

void SupabaseAuthClientTest::failsBeforeSendingWithoutRefreshTokenOrUsableUrl()
{
    SupabaseAuthClient c = client();
    // An empty refresh token fails as signedOut without a request being made.
    QCOMPARE(await<AuthTokens>([&](auto done) { c.refresh(QString(), done); }).error(), Error::of(Kind::signedOut));

    // Plain http to a non-loopback host is rejected as badConfig by sign-in, sign-up and recovery
    // alike, before anything is sent.
    SupabaseAuthClient plainHttp({QStringLiteral("http://auth.example"), QStringLiteral("pk")}, http());
    QCOMPARE(await<AuthTokens>([&](auto done) { plainHttp.signIn("a@b.c", "password1", done); }).error(),
             Error::of(Kind::badConfig));
    QCOMPARE(await<SignUpOutcome>([&](auto done) { plainHttp.signUp("a@b.c", "password1", done); }).error(),
             Error::of(Kind::badConfig));
    QCOMPARE(await<Success>([&](auto done) { plainHttp.recover("a@b.c", "https://x", done); }).error(),
             Error::of(Kind::badConfig));

    // None of these checks reached the server or wrote to the log.
    QCOMPARE(server().requestCount(), 0);
    QCOMPARE(logLines(), QStringList());
}

void SupabaseAuthClientTest::emptySuccessBody()
{
    server().setResponse(test::ScriptedReply::json(QByteArray()));
    SupabaseAuthClient c = client();
    // Recovery needs no body on success, but sign-in with the same empty body fails as decode, and
    // that failure is not logged.
    QVERIFY(await<Success>([&](auto done) { c.recover("a@b.c", "https://x", done); }));
    QCOMPARE(await<AuthTokens>([&](auto done) { c.signIn("a@b.c", "password1", done); }).error(), Error::of(Kind::decode));
    QCOMPARE(logLines(), QStringList());
}

void SupabaseAuthClientTest::transportFailuresAreNetwork()
{
    server().setResponse(test::ScriptedReply::silent());
    // A silent server and a 300 ms timeout end the sign-in as a network error with one log line.
    SupabaseAuthClient slow = client(std::chrono::milliseconds(300));
    QCOMPARE(await<AuthTokens>([&](auto done) { slow.signIn("a@b.c", "password1", done); }).error(),
             Error::of(Kind::network));
    QCOMPARE(logLines().size(), 1);
    QVERIFY2(logLines().first().startsWith("supabase auth transport error: "), qPrintable(logLines().first()));

    // Cancelling the operation ends it the same way.
    SupabaseAuthClient c = client();
    auto promise = std::make_shared<std::promise<Result<AuthTokens, SupabaseAuthError>>>();
    auto answer = promise->get_future();
    c.refresh(QStringLiteral("r"), [promise](Result<AuthTokens, SupabaseAuthError> r) { promise->set_value(r); });
    // The timed-out sign-in was the first request, so waiting for two means the refresh has
    // reached the server before cancel() runs.
    QVERIFY(server().waitForRequests(2));
    c.cancel();
    QCOMPARE(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // A cancelled operation still calls its callback, with the same network error that a timeout
    // gives.
    QCOMPARE(answer.get().error(), Error::of(Kind::network));
}

QTEST_GUILESS_MAIN(SupabaseAuthClientTest)
#include "SupabaseAuthClientTest.moc"
