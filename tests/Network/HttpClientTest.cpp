#include "Network/HttpClient.h"
#include "Network/MultipartBody.h"
#include "testlib/NetworkClientFixture.h"

#include <QTest>
#include <QThread>

#include <future>
#include <memory>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;

Q_DECLARE_METATYPE(murvane::test::ScriptedReply)
Q_DECLARE_METATYPE(murvane::HttpFailure::Kind)

namespace {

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
    HttpClientTest() : NetworkClientFixture(QString()) {}

private slots:
    void statusIsAResponse_data();
    void statusIsAResponse();
    void transportProblemIsAFailure_data();
    void transportProblemIsAFailure();
    void request_arrivesAsSent();
    void multipart_arrivesAsParts();
    void cookies_areNeitherKeptNorSent();
    void redirect_followsOnlyTheSameScheme();
    void cancel_abortsTheRequestInFlight();
    void cancel_beforeSendingSendsNothing();
    void asyncCallback_runsOnTheNetworkThreadWhereBlockingSendRefuses();
    void shutdown_failsWaitingAndLaterSends();
};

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
    server().setResponse(reply.withHeader("X-Request-Id", "abc"));

    const HttpResult result = http().send(post(server().url(QStringLiteral("/v1/clean"))));
    QVERIFY2(result.hasValue(), qPrintable(result.hasValue() ? QString() : result.error().message));
    QCOMPARE(result.value().status, reply.status);
    QCOMPARE(result.value().body, reply.body);
    QCOMPARE(result.value().header("x-REQUEST-id"), std::optional<QByteArray>("abc"));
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

    QTest::newRow("refused port") << false << ScriptedReply{} << 10'000 << HttpFailure::Kind::connection;
    QTest::newRow("dropped without answer") << true << ScriptedReply::dropped() << 10'000 << HttpFailure::Kind::connection;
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
    HttpRequest request = post(listening ? server().url(path) : test::unusedLoopbackUrl(path));
    request.timeout = std::chrono::milliseconds(timeoutMs);

    const HttpResult result = http().send(request);
    QVERIFY(!result.hasValue());
    QCOMPARE(toString(result.error().kind), toString(kind));
    QVERIFY(result.error().isUrlLoading());
    QVERIFY(!result.error().message.isEmpty());
    QVERIFY2(!result.error().message.contains(QLatin1String("SECRET")), qPrintable(result.error().message));
}

void HttpClientTest::request_arrivesAsSent()
{
    server().setResponse(ScriptedReply::json("{}"));
    HttpRequest request = post(server().url(QStringLiteral("/v1/dictate?model=nova-3&keyterm=a%20b")),
                               QByteArray("{\"text\":\"\xc3\xbc\"}\r\n", 15));
    request.headers = {{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}, {"X-Order", "3"}};

    QVERIFY(http().send(request).hasValue());
    const test::RecordedRequest seen = server().requests().value(0);
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.path, QByteArray("/v1/dictate"));
    QCOMPARE(seen.queryItems(), (QList<QPair<QString, QString>>{{"model", "nova-3"}, {"keyterm", "a b"}}));
    QCOMPARE(seen.body, request.body);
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
    QByteArray wav(44, '\0');
    wav += QByteArray::fromHex("00ff7f80");
    MultipartBody body;
    body.addField(QStringLiteral("language"), QStringLiteral("de"));
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);
    HttpRequest request = post(server().url(QStringLiteral("/v1/dictate")), body.data());
    request.headers = {{"Authorization", "Bearer tok"}, {"Content-Type", body.contentTypeHeader()}};

    QVERIFY(http().send(request).hasValue());
    const test::RecordedRequest seen = server().requests().value(0);
    QCOMPARE(seen.header("Content-Type"), body.contentTypeHeader());
    QCOMPARE(seen.parts.size(), 2);
    QCOMPARE(seen.part("language")->data, QByteArray("de"));
    QCOMPARE(seen.part("file")->fileName, std::optional<QByteArray>("audio.wav"));
    QCOMPARE(seen.part("file")->contentType, QByteArray("audio/wav"));
    QCOMPARE(seen.part("file")->data, wav);
}

void HttpClientTest::cookies_areNeitherKeptNorSent()
{
    server().setResponse(ScriptedReply::json("{}").withHeader("Set-Cookie", "session=abc; Path=/"));
    HttpRequest request = post(server().url(QStringLiteral("/a")));
    QVERIFY(http().send(request).hasValue());
    QVERIFY(http().send(request).hasValue());
    QCOMPARE(server().requestCount(), 2);
    QVERIFY(!server().requests().at(1).hasHeader("Cookie"));
}

void HttpClientTest::redirect_followsOnlyTheSameScheme()
{
    const QByteArray moved = server().url(QStringLiteral("/new")).toEncoded();
    server().setHandler([moved](const test::RecordedRequest &request) {
        if (request.path == "/old")
            return ScriptedReply{307, {}, {{"Location", moved}}};
        if (request.path == "/insecure")
            return ScriptedReply{307, {}, {{"Location", "https://127.0.0.1:9/secure"}}};
        return ScriptedReply::text("moved here");
    });

    const HttpResult followed = http().send(post(server().url(QStringLiteral("/old"))));
    QVERIFY(followed.hasValue());
    QCOMPARE(followed.value().status, 200);
    QCOMPARE(followed.value().body, QByteArray("moved here"));

    const HttpResult refused = http().send(post(server().url(QStringLiteral("/insecure"))));
    QVERIFY(!refused.hasValue());
    QCOMPARE(toString(refused.error().kind), toString(HttpFailure::Kind::other));
    QCOMPARE(server().requestCount(), 3); // nothing reached the other scheme
}

void HttpClientTest::cancel_abortsTheRequestInFlight()
{
    server().setResponse(ScriptedReply::silent());
    CancellationToken token;
    std::thread canceller([this, token] {
        if (server().waitForRequests(1))
            token.cancel();
    });
    HttpRequest request = post(server().url(QStringLiteral("/slow")));
    request.timeout = 60s; // only the cancellation can end this in time
    const HttpResult result = http().send(request, token);
    canceller.join();
    QVERIFY(!result.hasValue());
    QCOMPARE(toString(result.error().kind), toString(HttpFailure::Kind::cancelled));
    QVERIFY(result.error().isUrlLoading());
}

void HttpClientTest::cancel_beforeSendingSendsNothing()
{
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
        HttpResult nested = HttpResult(Failure{HttpFailure{}});
    };
    std::promise<Seen> seen;
    HttpClient &client = http();
    const QUrl url = server().url(QStringLiteral("/a"));
    client.send(post(url), CancellationToken(), [&](HttpResult result) {
        Seen here;
        here.onNetworkThread = client.isNetworkThread() && QThread::currentThread() == client.networkThread();
        here.status = result.hasValue() ? result.value().status : -1;
        here.nested = client.send(post(url)); // would deadlock if it waited here
        seen.set_value(std::move(here));
    });
    const Seen outcome = seen.get_future().get();
    QVERIFY(outcome.onNetworkThread);
    QCOMPARE(outcome.status, 200);
    QVERIFY(!outcome.nested.hasValue());
    QCOMPARE(toString(outcome.nested.error().kind), toString(HttpFailure::Kind::other));
    QVERIFY(!outcome.nested.error().isUrlLoading());
    QVERIFY(!http().isNetworkThread());
}

void HttpClientTest::shutdown_failsWaitingAndLaterSends()
{
    server().setResponse(ScriptedReply::silent());
    HttpRequest request = post(server().url(QStringLiteral("/slow")));
    request.timeout = 60s;
    auto waiting = std::async(std::launch::async, [&] { return http().send(request); });
    QVERIFY(server().waitForRequests(1));

    http().shutdown();
    const HttpResult pending = waiting.get();
    QVERIFY(!pending.hasValue());
    QCOMPARE(toString(pending.error().kind), toString(HttpFailure::Kind::cancelled));

    const HttpResult later = http().send(request);
    QVERIFY(!later.hasValue());
    QCOMPARE(toString(later.error().kind), toString(HttpFailure::Kind::cancelled));
    QVERIFY(!http().post([](QObject &) {}));
}

QTEST_GUILESS_MAIN(HttpClientTest)
#include "HttpClientTest.moc"
