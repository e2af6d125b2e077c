/*
 * Drives HttpClient against the fixture's scripted fake server. Any HTTP status must come back as
 * a response, while transport trouble, time-outs, cancellation and shutdown come back as typed
 * failures. Each data-driven slot pairs a _data function that fills rows with a test that QFETCHes
 * them. Each test scripts server() first, sends through http(), then checks both the result and
 * what the server recorded. The server's request and connection counts are what prove that nothing
 * was retried, resent, followed off-origin or left open.
 */
#include "Network/HttpClient.h"
#include "Network/MultipartBody.h"
#include "testlib/NetworkClientFixture.h"

#include <QNetworkReply>
#include <QTest>
#include <QThread>

#include <future>
#include <memory>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;

// QTest data columns can only hold types known to the meta-type system, so both column types used
// with QFETCH are declared here.
Q_DECLARE_METATYPE(murvane::test::ScriptedReply)
Q_DECLARE_METATYPE(murvane::HttpFailure::Kind)

namespace {

// Builds the JSON POST that most tests start from, with a 10 s time-out; tests then overwrite the
// method, headers, body or timeout as each case needs.
HttpRequest post(const QUrl &url, const QByteArray &body = "{}")
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.timeout = 10s;
    return request;
}

} // namespace

class HttpClientTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    // The fixture is built with an empty QString; its server() and http() accessors are what every
    // test below uses.
    HttpClientTest() : NetworkClientFixture(QString()) {}

private slots:
    void statusIsAResponse_data();
    void statusIsAResponse();
    void transportProblemIsAFailure_data();
    void transportProblemIsAFailure();
    void request_arrivesAsSent();
    void multipart_arrivesAsParts();
    void cookies_areNeitherKeptNorSent();
    void droppedConnection_isNeverSentAgain_data();
    void droppedConnection_isNeverSentAgain();
    void redirect_followsOnlyTheSameOrigin_data();
    void redirect_followsOnlyTheSameOrigin();
    void cancel_abortsTheRequestInFlight();
    void cancel_beforeSendingSendsNothing();
    void asyncCallback_runsOnTheNetworkThreadWhereBlockingSendRefuses();
    void shutdown_failsWaitingAndLaterSends();
    void preconnect_isUsedAndLeavesNothingBehind();
};

// Spans success, empty, client-error, server-error and delayed replies, because every status, 4xx
// and 5xx included, must arrive as a value rather than a failure.
void HttpClientTest::statusIsAResponse_data()
{
    QTest::addColumn<ScriptedReply>("reply");

    QTest::newRow("200 json") << ScriptedReply::json(R"({"text":"hello"})");
    QTest::newRow("204 empty") << ScriptedReply{204, {}, {}};
    QTest::newRow("401 with body") << ScriptedReply::json(R"({"error":"unauthorized"})", 401);
    QTest::newRow("401 asking for credentials")
        << ScriptedReply::text("no", 401).withHeader("WWW-Authenticate", "Bearer realm=\"api\"");
    QTest::newRow("404 empty") << ScriptedReply{404, {}, {}};
    QTest::newRow("429 retry later") << ScriptedReply::text("slow down", 429).withHeader("Retry-After", "3");
    QTest::newRow("500 with body") << ScriptedReply::text("boom", 500);
    QTest::newRow("503 after a pause") << ScriptedReply::text("busy", 503).after(50ms);
}

void HttpClientTest::statusIsAResponse()
{
    QFETCH(ScriptedReply, reply);
    // Every row gets an extra X-Request-Id header so that the mixed-case lookup below can prove
    // header names are matched without regard to case.
    server().setResponse(reply.withHeader("X-Request-Id", "abc"));

    const HttpResult result = http().send(post(server().url(QStringLiteral("/v1/clean"))));
    // The message is built only when there is no value, because error() is only read on the
    // failing branch.
    QVERIFY2(result.hasValue(), qPrintable(result.hasValue() ? QString() : result.error().message));
    QCOMPARE(result.value().status, reply.status);
    QCOMPARE(result.value().body, reply.body);
    QCOMPARE(result.value().header("x-REQUEST-id"), std::optional<QByteArray>("abc"));
    // Each scripted header is looked up again by its lower-cased name, so for example Retry-After
    // must be found as retry-after with value 3.
    for (const auto &[name, value] : reply.headers)
        QCOMPARE(result.value().header(name.toLower()), std::optional<QByteArray>(value));
    QCOMPARE(result.value().header("X-Absent"), std::nullopt);
    QCOMPARE(server().requestCount(), 1); // never retried by the layer
}

void HttpClientTest::transportProblemIsAFailure_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<HttpFailure::Kind>("kind");

    // Rows pair a server setup with the one failure kind it must produce: refusals, drops and
    // garbled answers are connection failures, and only silence past the time-out is timedOut.
    QTest::newRow("refused port") << false << ScriptedReply{} << 10'000 << HttpFailure::Kind::connection;
    QTest::newRow("dropped without answer") << true << ScriptedReply::dropped() << 10'000 << HttpFailure::Kind::connection;
    QTest::newRow("dropped after a pause") << true << ScriptedReply::dropped(50ms) << 10'000 << HttpFailure::Kind::connection;
    QTest::newRow("garbled answer") << true << ScriptedReply::garbage("HELLO\r\n\r\n") << 10'000
                                    << HttpFailure::Kind::connection;
    QTest::newRow("garbled status line") << true << ScriptedReply::garbage("HTTP/1.1 abc\r\nContent-Length: 2\r\n\r\nhi")
                                         << 10'000 << HttpFailure::Kind::connection;
    // A 100 ms time-out against a server that never answers, or answers after 2 s, must end in
    // timedOut well before the reply would come.
    QTest::newRow("silent server") << true << ScriptedReply::silent() << 100 << HttpFailure::Kind::timedOut;
    QTest::newRow("answer later than the time-out") << true << ScriptedReply::json("{}").after(2s) << 100
                                                    << HttpFailure::Kind::timedOut;
}

void HttpClientTest::transportProblemIsAFailure()
{
    QFETCH(bool, listening);
    QFETCH(ScriptedReply, reply);
    QFETCH(int, timeoutMs);
    QFETCH(HttpFailure::Kind, kind);

    server().setResponse(reply);
    const QString path = QStringLiteral("/v1/segment?token=SECRET");
    // When not listening, the request goes to an unused loopback port, so the connection is
    // refused and the server should record nothing.
    HttpRequest request = post(listening ? server().url(path) : test::unusedLoopbackUrl(path));
    request.timeout = std::chrono::milliseconds(timeoutMs);

    const HttpResult result = http().send(request);
    QVERIFY(!result.hasValue());
    // Kinds are compared through toString so that a mismatch prints readable names.
    QCOMPARE(toString(result.error().kind), toString(kind));
    QVERIFY(result.error().isUrlLoading());
    QVERIFY(!result.error().message.isEmpty());
    // The query string of the URL must not be copied into the error message.
    QVERIFY2(!result.error().message.contains(QLatin1String("SECRET")), qPrintable(result.error().message));
    // However the connection ended, the server saw our one send once.
    QTest::qWait(100);
    // Expected count is 1 when listening and 0 for the refused port.
    QCOMPARE(server().requestCount(), listening ? 1 : 0);
}

void HttpClientTest::droppedConnection_isNeverSentAgain_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");

    // A large upload and small bodies across POST, PUT and PATCH; none of them may be sent a
    // second time after the server drops the connection.
    QTest::newRow("POST upload") << QByteArray("POST") << QByteArray(200'000, 'a');
    QTest::newRow("POST small") << QByteArray("POST") << QByteArray("{}");
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("{}");
    QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("{\"a\":1}");
}

void HttpClientTest::droppedConnection_isNeverSentAgain()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);

    server().setResponse(ScriptedReply::dropped());
    HttpRequest request = post(server().url(QStringLiteral("/v1/segment")), body);
    request.method = method;
    const HttpResult result = http().send(request);
    QVERIFY(!result.hasValue());
    QCOMPARE(toString(result.error().kind), toString(HttpFailure::Kind::connection));
    // The 200 ms pause gives any hidden resend time to reach the server before the count is
    // checked.
    QTest::qWait(200);
    QCOMPARE(server().requestCount(), 1);
    QCOMPARE(server().requests().at(0).body, body);

    // The next send of ours is one more request, whole.
    server().setResponse(ScriptedReply::json("{}"));
    QVERIFY(http().send(request).hasValue());
    QCOMPARE(server().requestCount(), 2);
    QCOMPARE(server().requests().at(1).body, body);
}

void HttpClientTest::request_arrivesAsSent()
{
    server().setResponse(ScriptedReply::json("{}"));
    // The explicit length of 15 makes the QByteArray hold exactly those bytes, trailing CR LF
    // included; the percent-encoded space in the query must reach the server decoded as "a b".
    HttpRequest request = post(server().url(QStringLiteral("/v1/dictate?model=nova-3&keyterm=a%20b")),
                               QByteArray("{\"text\":\"\xc3\xbc\"}\r\n", 15));
    request.headers = {{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}, {"X-Order", "3"}};

    QVERIFY(http().send(request).hasValue());
    const test::RecordedRequest seen = server().requests().value(0);
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.path, QByteArray("/v1/dictate"));
    QCOMPARE(seen.queryItems(), (QList<QPair<QString, QString>>{{"model", "nova-3"}, {"keyterm", "a b"}}));
    QCOMPARE(seen.body, request.body);
    // Only the three headers set here are collected, since the client may add headers of its own;
    // their order must match the order in the request.
    QList<QByteArray> ours;
    for (const auto &[name, value] : seen.headers) {
        if (name == "Authorization" || name == "Content-Type" || name == "X-Order")
            ours.append(name + ": " + value);
    }
    QCOMPARE(ours, (QList<QByteArray>{"Authorization: Bearer tok", "Content-Type: application/json", "X-Order: 3"}));
}

void HttpClientTest::multipart_arrivesAsParts()
{
    server().setResponse(ScriptedReply::json(R"({"text":"ok"})"));
    // Forty-four zero bytes followed by four more bytes, so the file part carries NULs and
    // non-ASCII bytes that must arrive unchanged.
    QByteArray wav(44, '\0');
    wav += QByteArray::fromHex("00ff7f80");
    MultipartBody body;
    body.addField(QStringLiteral("language"), QStringLiteral("de"));
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);
    HttpRequest request = post(server().url(QStringLiteral("/v1/dictate")), body.data());
    request.headers = {{"Authorization", "Bearer tok"}, {"Content-Type", body.contentTypeHeader()}};

    QVERIFY(http().send(request).hasValue());
    const test::RecordedRequest seen = server().requests().value(0);
    // The server must see the same Content-Type, boundary included, that MultipartBody produced.
    QCOMPARE(seen.header("Content-Type"), body.contentTypeHeader());
    QCOMPARE(seen.parts.size(), 2);
    QCOMPARE(seen.part("language")->data, QByteArray("de"));
    QCOMPARE(seen.part("file")->fileName, std::optional<QByteArray>("audio.wav"));
    QCOMPARE(seen.part("file")->contentType, QByteArray("audio/wav"));
    QCOMPARE(seen.part("file")->data, wav);
}

void HttpClientTest::cookies_areNeitherKeptNorSent()
{
    // The reply sets a cookie; the second identical request must still go out without any Cookie
    // header.
    server().setResponse(ScriptedReply::json("{}").withHeader("Set-Cookie", "session=abc; Path=/"));
    HttpRequest request = post(server().url(QStringLiteral("/a")));
    QVERIFY(http().send(request).hasValue());
    QVERIFY(http().send(request).hasValue());
    QCOMPARE(server().requestCount(), 2);
    QVERIFY(!server().requests().at(1).hasHeader("Cookie"));
}

// 307 and 308 must repeat the POST as it was, while 302 and 303 must follow with a GET.
void HttpClientTest::redirect_followsOnlyTheSameOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("followedMethod");

    QTest::newRow("307 repeats the POST") << 307 << QByteArray("POST");
    QTest::newRow("308 repeats the POST") << 308 << QByteArray("POST");
    QTest::newRow("303 fetches with GET") << 303 << QByteArray("GET");
    QTest::newRow("302 fetches with GET") << 302 << QByteArray("GET");
}

void HttpClientTest::redirect_followsOnlyTheSameOrigin()
{
    QFETCH(int, status);
    QFETCH(QByteArray, followedMethod);

    // A second fake server on its own port acts as a different origin that must never be reached.
    test::FakeHttpServer elsewhere; // another port on the same host: another origin
    QVERIFY(elsewhere.listen());
    elsewhere.setResponse(ScriptedReply::text("stolen"));
    const QByteArray samePlace = "/new?x=1";
    const QByteArray otherPort = elsewhere.url(QStringLiteral("/new")).toEncoded();
    // Same port as the main server but under the host name localhost, so only the host differs.
    const QByteArray otherHost = "http://localhost:" + QByteArray::number(server().port()) + "/new";
    // Each path answers with the row's status and a Location pointing somewhere else: same origin
    // (/old), another port, another host, another scheme, or itself (/loop). Any other path ends
    // with a plain 200.
    server().setHandler([status, samePlace, otherPort, otherHost](const test::RecordedRequest &request) {
        if (request.path == "/old")
            return ScriptedReply{status, {}, {{"Location", samePlace}}};
        if (request.path == "/port")
            return ScriptedReply{status, "see there", {{"Location", otherPort}}};
        if (request.path == "/host")
            return ScriptedReply{status, {}, {{"Location", otherHost}}};
        if (request.path == "/scheme")
            return ScriptedReply{status, {}, {{"Location", "https://127.0.0.1:9/secure"}}};
        if (request.path == "/loop")
            return ScriptedReply{status, {}, {{"Location", "/loop"}}};
        return ScriptedReply::text("moved here");
    });
    HttpRequest request = post(server().url(QStringLiteral("/old")), "{\"take\":1}");
    // The Authorization header must survive the same-origin hop.
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer SECRET"));

    const HttpResult followed = http().send(request);
    QVERIFY(followed.hasValue());
    QCOMPARE(followed.value().status, 200);
    QCOMPARE(followed.value().body, QByteArray("moved here"));
    QCOMPARE(server().requestCount(), 2);
    const test::RecordedRequest hop = server().requests().at(1);
    QCOMPARE(hop.target, samePlace);
    QCOMPARE(hop.method, followedMethod);
    QCOMPARE(hop.header("Authorization"), QByteArray("Bearer SECRET"));
    // A repeated POST keeps its body and Content-Type; a hop that switches to GET drops both.
    QCOMPARE(hop.body, followedMethod == "POST" ? request.body : QByteArray());
    QCOMPARE(hop.hasHeader("Content-Type"), followedMethod == "POST");

    // Another port, host or scheme: the redirect is the answer, and nothing is sent on.
    for (const QString &path : {QStringLiteral("/port"), QStringLiteral("/host"), QStringLiteral("/scheme")}) {
        request.url = server().url(path);
        const HttpResult stopped = http().send(request);
        QVERIFY2(stopped.hasValue(), qPrintable(path));
        QCOMPARE(stopped.value().status, status);
        QVERIFY(stopped.value().header("Location").has_value());
    }
    // 2 from the followed /old exchange plus 1 for each of the three unfollowed redirects.
    QCOMPARE(server().requestCount(), 5);
    QCOMPARE(elsewhere.requestCount(), 0);

    request.url = server().url(QStringLiteral("/loop"));
    const HttpResult looping = http().send(request);
    QVERIFY(!looping.hasValue());
    // The self-redirect fails after eleven more requests: the first send plus ten followed hops.
    QCOMPARE(server().requestCount(), 5 + 11);
}

void HttpClientTest::cancel_abortsTheRequestInFlight()
{
    server().setResponse(ScriptedReply::silent());
    CancellationToken token;
    // The token is captured by copy, and the test relies on cancel() on that copy reaching the
    // send below; it fires only once the server has the request, so the abort hits a request
    // already in flight.
    std::thread canceller([this, token] {
        if (server().waitForRequests(1))
            token.cancel();
    });
    HttpRequest request = post(server().url(QStringLiteral("/slow")));
    request.timeout = 60s; // only the cancellation can end this in time
    const HttpResult result = http().send(request, token);
    // The thread is joined before any check, so a failing check cannot leave it running.
    canceller.join();
    QVERIFY(!result.hasValue());
    QCOMPARE(toString(result.error().kind), toString(HttpFailure::Kind::cancelled));
    QVERIFY(result.error().isUrlLoading());
}

void HttpClientTest::cancel_beforeSendingSendsNothing()
{
    // A token cancelled before send must stop the request before any byte reaches the server.
    CancellationToken token;
    token.cancel();
    const HttpResult result = http().send(post(server().url(QStringLiteral("/x"))), token);
    QVERIFY(!result.hasValue());
    QCOMPARE(toString(result.error().kind), toString(HttpFailure::Kind::cancelled));
    QCOMPARE(server().requestCount(), 0);
}

void HttpClientTest::asyncCallback_runsOnTheNetworkThreadWhereBlockingSendRefuses()
{
    server().setResponse(ScriptedReply::json("{}"));
    struct Seen {
        bool onNetworkThread = false;
        int status = 0;
        // Seen must be default-constructible for std::promise, so nested starts as an empty
        // failure and is overwritten in the callback.
        HttpResult nested = HttpResult(Failure{HttpFailure{}});
    };
    std::promise<Seen> seen;
    HttpClient &client = http();
    const QUrl url = server().url(QStringLiteral("/a"));
    // Asynchronous send; the callback captures client, url and seen by reference, which stay alive
    // because the test blocks on the future below.
    client.send(post(url), CancellationToken(), [&](HttpResult result) {
        Seen here;
        here.onNetworkThread = client.isNetworkThread() && QThread::currentThread() == client.networkThread();
        here.status = result.hasValue() ? result.value().status : -1;
        // A blocking send made from inside the callback, on the network thread, must be refused as
        // kind other and not counted as URL loading.
        here.nested = client.send(post(url)); // would deadlock if it waited here
        seen.set_value(std::move(here));
    });
    // The test thread blocks here until the callback has filled the promise.
    const Seen outcome = seen.get_future().get();
    QVERIFY(outcome.onNetworkThread);
    QCOMPARE(outcome.status, 200);
    QVERIFY(!outcome.nested.hasValue());
    QCOMPARE(toString(outcome.nested.error().kind), toString(HttpFailure::Kind::other));
    QVERIFY(!outcome.nested.error().isUrlLoading());
    // The test thread itself must not count as the network thread.
    QVERIFY(!http().isNetworkThread());
}

void HttpClientTest::shutdown_failsWaitingAndLaterSends()
{
    server().setResponse(ScriptedReply::silent());
    HttpRequest request = post(server().url(QStringLiteral("/slow")));
    request.timeout = 60s;
    // The blocking send runs on its own thread, so the test can call shutdown() while that send is
    // still waiting for the silent server.
    auto waiting = std::async(std::launch::async, [&] { return http().send(request); });
    QVERIFY(server().waitForRequests(1));

    // Shutdown must wake the waiting send with cancelled, and every send or post after it must
    // fail the same way without hanging.
    http().shutdown();
    const HttpResult pending = waiting.get();
    QVERIFY(!pending.hasValue());
    QCOMPARE(toString(pending.error().kind), toString(HttpFailure::Kind::cancelled));

    const HttpResult later = http().send(request);
    QVERIFY(!later.hasValue());
    QCOMPARE(toString(later.error().kind), toString(HttpFailure::Kind::cancelled));
    // post() reports by its return value that it did not queue the callback after shutdown.
    QVERIFY(!http().post([](QObject &) {}));
}

QTEST_GUILESS_MAIN(HttpClientTest)
// Every take preconnects: the request after it uses that connection, and nothing of it stays
// behind for the life of the app.
void HttpClientTest::preconnect_isUsedAndLeavesNothingBehind()
{
    server().setResponse(ScriptedReply::json("{}"));
    // Counts the QNetworkReply children of the context that run() passes in; the count stays -1 if
    // run() returns without calling the callback.
    const auto replies = [this] {
        qsizetype count = -1;
        http().run([&count](QObject &context) { count = context.findChildren<QNetworkReply *>().size(); });
        return count;
    };
    // Three preconnects in a row; after each, the server must see a connection and no reply object
    // may remain under the context.
    for (int take = 0; take < 3; ++take) {
        http().preconnect(server().url());
        QTRY_VERIFY(server().connectionCount() >= 1);
        QTRY_COMPARE(replies(), 0);
    }
    const int connections = server().connectionCount();
    QVERIFY(http().send(post(server().url(QStringLiteral("/v1/dictate")))).hasValue());
    // The later send reuses an open connection, so the server's connection count must not grow.
    QCOMPARE(server().connectionCount(), connections);
    QCOMPARE(replies(), 0);
}

#include "HttpClientTest.moc"
