/*
 * Tests for the cloud clean-up client, run against the fixture's local HTTP server, which records
 * every request and answers with scripted replies. Each case builds a client through the client()
 * helper, calls clean() once or more and checks three things: the text returned, the requests the
 * server saw and the lines written to the "cleaner" log. The rule running through the cases is
 * that anything short of a usable reply gives back the raw text unchanged. A CleanupQuotaGate
 * shared with each client and read through the member clock m_now carries rate-limit pauses from
 * one call to the next.
 */
#include "Cleanup/Prompts.h"
#include "Providers/ChatCompletions/CleanerClient.h"
#include "Settings/Preferences.h"
#include "Support/KeychainStore.h"
#include "testlib/NetworkClientFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;
using TimePoint = CleanupQuotaGate::TimePoint;

namespace {

// A made-up key. cleanup() checks that it never appears in any log line, whatever the case did.
const QString apiKey = QStringLiteral("sk-test-9f8e7d6c5b4a");
// Its length of 35 is what the "textLen=35" and "rawLen=35" log lines below expect.
const QString raw = QStringLiteral("um so send the deck to priya by six"); // 35 characters
// Its length of 33 is the "len=33" that a successful POST logs.
const QString cleaned = QStringLiteral("So send the deck to Priya by six."); // 33 characters
// The groq engine's primary model. A model-unavailable answer for it makes the client retry once
// with groqFallback.
const QString groqModel = QStringLiteral("qwen/qwen3.8-27b");
const QString groqFallback = QStringLiteral("openai/gpt-oss-20b");

// Builds a minimal chat-completions body with one choice whose message content is the given text.
// It has the shape the client parses on success.
QByteArray chatReply(const QString &content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    const QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    return QJsonDocument(QJsonObject{{"id", "chatcmpl-1"}, {"choices", QJsonArray{choice}}}).toJson();
}

// A body that is not JSON yields an empty object, so lookups on it return undefined values and not
// a crash.
QJsonObject bodyOf(const test::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Inherits from the fixture the local server, the HTTP client and the captured log. The "cleaner"
// name given to it is the log category that logLines() reads.
class CleanerClientTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    CleanerClientTest() : NetworkClientFixture(QStringLiteral("cleaner")) {}

private slots:
    void init();
    void cleanup();

    void requestCarriesModelAndEffortByEngine_data();
    void requestCarriesModelAndEffortByEngine();
    void skipsWithoutRequest_data();
    void skipsWithoutRequest();
    void replies_data();
    void replies();
    void successEndsAPauseEvenWhenTheReplyIsUnusable();
    void fallbackModel_data();
    void fallbackModel();
    void rateLimitPausesTheEngine_data();
    void rateLimitPausesTheEngine();
    void transportFailuresReturnTheRawText();
    void refusesToSendTheKeyInTheClear();
    void onDeviceEngineHasNoRequest();
    void forEngineReadsTheKeyAndModelsOfTheEngine_data();
    void forEngineReadsTheKeyAndModelsOfTheEngine();

private:
    // Leaves every argument that a case does not vary fixed: one vocabulary term, one replacement
    // rule and the chat tone. A case can therefore compare the system prompt exactly with
    // Prompts::cleanupSystemPrompt.
    std::unique_ptr<CleanerClient> client(CleanupEngine engine, const QString &model,
                                          std::optional<QString> fallback = std::nullopt,
                                          CleanupLevel level = CleanupLevel::light, const QString &key = apiKey,
                                          CleanupTransport transport = {});

    // A fixed instant that only the tests move. The gate reads it through the lambda built in
    // init(), so changing m_now moves the gate's clock without any waiting.
    TimePoint m_now = TimePoint(std::chrono::seconds(1'700'000'000));
    std::shared_ptr<CleanupQuotaGate> m_gate;
};

void CleanerClientTest::init()
{
    NetworkClientFixture::init();
    // Each test function gets a fresh gate, so a pause set in one test never reaches the next.
    m_gate = std::make_shared<CleanupQuotaGate>([this] { return m_now; });
}

void CleanerClientTest::cleanup()
{
    // Whatever happened, the key never reaches a log line.
    for (const QString &line : logLines())
        QVERIFY2(!line.contains(apiKey), qPrintable(line));
    // The fixture's own cleanup runs last, because the check above needs the log lines it
    // gathered.
    NetworkClientFixture::cleanup();
}

std::unique_ptr<CleanerClient> CleanerClientTest::client(CleanupEngine engine, const QString &model,
                                                         std::optional<QString> fallback, CleanupLevel level,
                                                         const QString &key, CleanupTransport transport)
{
    // A transport without an endpoint is pointed at the local server. Cases that set their own
    // endpoint, such as the refused port or the plain-HTTP host, keep it.
    if (!transport.endpoint)
        transport.endpoint = server().url(QStringLiteral("/v1/chat/completions"));
    return std::make_unique<CleanerClient>(key, model, fallback, level, QStringList{QStringLiteral("Priya")},
                                           QStringLiteral("deck = slide deck"), engine, m_gate,
                                           AppToneCategory::chat, http(), transport);
}

// Reasoning effort depends on the engine and the model. The grok engine always sends "none",
// whatever the model. For groq, the qwen model sends "none", gpt-oss sends "low", and any other
// model leaves the key out.
void CleanerClientTest::requestCarriesModelAndEffortByEngine_data()
{
    QTest::addColumn<CleanupEngine>("engine");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("effort"); // empty: the key is absent

    QTest::newRow("grok") << CleanupEngine::grok << QStringLiteral("grok-4.3") << QStringLiteral("none");
    QTest::newRow("grok, any model") << CleanupEngine::grok << QStringLiteral("openai/gpt-oss-20b")
                                     << QStringLiteral("none");
    QTest::newRow("groq qwen") << CleanupEngine::groq << groqModel << QStringLiteral("none");
    QTest::newRow("groq gpt-oss") << CleanupEngine::groq << groqFallback << QStringLiteral("low");
    QTest::newRow("groq other") << CleanupEngine::groq << QStringLiteral("llama-3.3-70b") << QString();
}

void CleanerClientTest::requestCarriesModelAndEffortByEngine()
{
    QFETCH(CleanupEngine, engine);
    QFETCH(QString, model);
    QFETCH(QString, effort);
    server().setResponse(ScriptedReply::json(chatReply(cleaned)));

    QCOMPARE(client(engine, model)->clean(raw, LanguageMode::en, CleanerStyle::technical), cleaned);

    QCOMPARE(server().requestCount(), 1);
    const auto request = server().requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
    QCOMPARE(request.header("Authorization"), "Bearer " + apiKey.toUtf8());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));

    const QJsonObject body = bodyOf(request);
    // QJsonObject::keys() comes back sorted, so this list must already be in alphabetical order,
    // with reasoning_effort after model.
    QStringList expectedKeys{"messages", "model"};
    if (!effort.isEmpty())
        expectedKeys.append("reasoning_effort");
    QCOMPARE(body.keys(), expectedKeys);
    QCOMPARE(body.value("model").toString(), model);
    // When the key is absent the value is undefined and toString() gives an empty string, which
    // matches the empty effort.
    QCOMPARE(body.value("reasoning_effort").toString(), effort);
    const QJsonArray messages = body.value("messages").toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].toObject(),
             QJsonObject({{"role", "system"},
                          {"content", Prompts::cleanupSystemPrompt(CleanupLevel::light, LanguageMode::en,
                                                                   CleanerStyle::technical, {QStringLiteral("Priya")},
                                                                   QStringLiteral("deck = slide deck"),
                                                                   AppToneCategory::chat, raw)}}));
    // The user message wraps the raw text in transcript tags, each on its own line.
    QCOMPARE(messages[1].toObject(),
             QJsonObject({{"role", "user"}, {"content", QStringLiteral("<transcript>\n") + raw + "\n</transcript>"}}));

    // Compact, keys sorted on the wire too.
    QVERIFY(request.body.startsWith("{\"messages\":[{\"content\":\""));
    // No newline anywhere means the body was written in compact form.
    QVERIFY(!request.body.contains('\n'));
    // The model key comes after the whole messages array. This holds only if the keys go out
    // sorted alphabetically on the wire.
    QVERIFY(request.body.indexOf("\"model\":") > request.body.lastIndexOf("\"role\":\"user\""));
    QCOMPARE(logLines(), QStringList{QStringLiteral("cleaner POST status=200 len=33")});
}

// Three cases in which clean() gives the input back and sends nothing: the level is off, there is
// no key, or the text is empty. Each logs one line, where keyPresent reflects the key and textLen
// the input length.
void CleanerClientTest::skipsWithoutRequest_data()
{
    QTest::addColumn<CleanupLevel>("level");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("level off") << CleanupLevel::off << apiKey << raw
                               << QStringLiteral("cleaner skipped (level=off keyPresent=true textLen=35)");
    QTest::newRow("no key") << CleanupLevel::high << QString() << raw
                            << QStringLiteral("cleaner skipped (level=high keyPresent=false textLen=35)");
    QTest::newRow("empty text") << CleanupLevel::medium << apiKey << QString()
                                << QStringLiteral("cleaner skipped (level=medium keyPresent=true textLen=0)");
}

void CleanerClientTest::skipsWithoutRequest()
{
    QFETCH(CleanupLevel, level);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, logLine);
    server().setResponse(ScriptedReply::json(chatReply(cleaned)));

    QCOMPARE(client(CleanupEngine::grok, "grok-4.3", std::nullopt, level, key)->clean(text, LanguageMode::en,
                                                                                     CleanerStyle::simple),
             text);
    QCOMPARE(server().requestCount(), 0);
    QCOMPARE(logLines(), QStringList{logLine});
}

void CleanerClientTest::replies_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("logLine");

    // 299 ASCII letters, then an e followed by a combining accent (two UTF-16 units), then TAIL.
    // The expected line keeps the first 301 units, that is the 299 letters, the e and its accent,
    // and drops TAIL, so the cut does not separate the accent from its letter.
    const QString longBody = QString(299, QLatin1Char('a')) + QStringLiteral("e\u0301") + QStringLiteral("TAIL");

    // Tags echoed around the answer are stripped together with the surrounding newlines, which
    // leaves exactly the 33 characters of cleaned.
    QTest::newRow("tags on their own lines")
        << ScriptedReply::json(chatReply("<transcript>\n" + cleaned + "\n</transcript>\n")) << cleaned
        << QStringLiteral("cleaner POST status=200 len=33");
    // An empty or all-whitespace answer, or a choices array with no entries, still counts as a
    // successful POST with len=0, but the raw text is returned.
    QTest::newRow("empty content") << ScriptedReply::json(chatReply(QString())) << raw
                                   << QStringLiteral("cleaner POST status=200 len=0");
    QTest::newRow("blank content") << ScriptedReply::json(chatReply(" \n ")) << raw
                                   << QStringLiteral("cleaner POST status=200 len=0");
    QTest::newRow("no choice") << ScriptedReply::json("{\"choices\":[]}") << raw
                               << QStringLiteral("cleaner POST status=200 len=0");
    // Entries whose expected line ends with a space ("cleaner error: ") are matched by prefix
    // only, since the parse-error wording that follows is not pinned down.
    QTest::newRow("missing choices") << ScriptedReply::json("{\"id\":\"x\"}") << raw << QStringLiteral("cleaner error: ");
    QTest::newRow("null content") << ScriptedReply::json("{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":null}}]}")
                                  << raw << QStringLiteral("cleaner error: ");
    QTest::newRow("not json") << ScriptedReply::text("Send the deck.") << raw << QStringLiteral("cleaner error: ");
    // An answer that reads like a reply and not like a cleaned transcript is rejected.
    // cleanedLen=59 is the 26-character lead-in plus the 33 characters of cleaned.
    QTest::newRow("answers instead of cleaning")
        << ScriptedReply::json(chatReply("Here is the cleaned text: So send the deck to Priya by six.")) << raw
        << QStringLiteral("cleaner output REJECTED as reply-shaped (rawLen=35 cleanedLen=59) → returning raw");
    // Any non-2xx status returns the raw text and logs the error body after it. An empty body
    // leaves two spaces around the missing text, and a body that is not UTF-8 is replaced by a
    // placeholder.
    QTest::newRow("server error") << ScriptedReply::text("upstream overloaded", 500) << raw
                                  << QStringLiteral("cleaner POST status=500 (non-2xx) body: upstream overloaded → "
                                                    "returning raw");
    QTest::newRow("empty error body") << ScriptedReply::text("", 503) << raw
                                      << QStringLiteral("cleaner POST status=503 (non-2xx) body:  → returning raw");
    QTest::newRow("non-utf8 error body") << ScriptedReply::text("\xff\xfe oops", 502) << raw
                                         << QStringLiteral("cleaner POST status=502 (non-2xx) body: <non-utf8 or "
                                                           "empty> → returning raw");
    QTest::newRow("error body cut to 300 characters")
        << ScriptedReply::text(longBody.toUtf8(), 401) << raw
        << QStringLiteral("cleaner POST status=401 (non-2xx) body: ") + longBody.left(301)
               + QStringLiteral(" → returning raw");
}

void CleanerClientTest::replies()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, result);
    QFETCH(QString, logLine);
    server().setResponse(reply);

    QCOMPARE(client(CleanupEngine::grok, "grok-4.3")->clean(raw, LanguageMode::en, CleanerStyle::simple), result);
    QCOMPARE(server().requestCount(), 1); // no retry, no fallback
    // The outcome's line comes last (a refused reply is first logged with its length).
    const QStringList lines = logLines();
    // Two lines at most: a refused reply first logs its POST line with the length, then the
    // rejection. Every other case logs one line.
    QVERIFY(!lines.isEmpty() && lines.size() <= 2);
    // An exact match is required unless the expected line ends with a space, which marks it as a
    // prefix.
    QVERIFY2(lines.last().startsWith(logLine) && (logLine.endsWith(QLatin1Char(' ')) || lines.last() == logLine),
             qPrintable(lines.last()));
}

// Any 2xx answer lifts the engine's pause, even when its content cannot be used.
void CleanerClientTest::successEndsAPauseEvenWhenTheReplyIsUnusable()
{
    QList<std::optional<TimePoint>> notices;
    // Collects the gate's change notices in order: a time point when a pause starts and nullopt
    // when it ends.
    m_gate->setOnChange([&](const QString &, std::optional<TimePoint> until) { notices.append(until); });
    // Another take's 429 pauses the engine while this request is in flight.
    server().setHandler([this](const test::RecordedRequest &) {
        m_gate->suspend(QStringLiteral("groq"), 60, m_now);
        return ScriptedReply::json(chatReply(QString()));
    });

    QCOMPARE(client(CleanupEngine::groq, groqModel)->clean(raw, LanguageMode::en, CleanerStyle::simple), raw);
    QVERIFY(m_gate->shouldAttempt(QStringLiteral("groq"), m_now));
    // First the pause from the handler, 60 s after m_now, then its removal by the successful
    // reply.
    QCOMPARE(notices, (QList<std::optional<TimePoint>>{m_now + 60s, std::nullopt}));
}

// Only a 404, or a 400 whose error message contains "decommissioned" in any case, leads to the
// fallback. There is at most one retry. No fallback is tried when none is configured or when it
// names the primary model.
void CleanerClientTest::fallbackModel_data()
{
    QTest::addColumn<CleanupEngine>("engine");
    QTest::addColumn<QString>("model");
    QTest::addColumn<std::optional<QString>>("fallback");
    QTest::addColumn<QList<ScriptedReply>>("replies");
    QTest::addColumn<QString>("result");
    // The models in the order the requests were made. A length of 2 means the fallback was tried.
    QTest::addColumn<QStringList>("models"); // as requested, in order
    QTest::addColumn<QStringList>("unavailableLines");

    const ScriptedReply ok = ScriptedReply::json(chatReply(cleaned));
    const ScriptedReply notFound = ScriptedReply::json("{\"error\":{\"message\":\"model not found\"}}", 404);
    const std::optional<QString> fallback = groqFallback;

    // Two replies are queued, and the server answers each request with the next one. A row that
    // expects a single request leaves its second reply unused.
    QTest::newRow("groq 404, fallback cleans")
        << CleanupEngine::groq << groqModel << fallback << QList<ScriptedReply>{notFound, ok} << cleaned
        << QStringList{groqModel, groqFallback}
        << QStringList{"CLEANUP-MODEL-UNAVAILABLE engine=groq model=qwen/qwen3.8-27b status=404 — retrying ONCE "
                       "with fallback=openai/gpt-oss-20b"};
    QTest::newRow("groq 400 decommissioned, any case")
        << CleanupEngine::groq << groqModel << fallback
        << QList<ScriptedReply>{ScriptedReply::json("{\"error\":{\"message\":\"The model has been DECOMMISSIONED\"}}", 400), ok}
        << cleaned << QStringList{groqModel, groqFallback}
        << QStringList{"CLEANUP-MODEL-UNAVAILABLE engine=groq model=qwen/qwen3.8-27b status=400 — retrying ONCE "
                       "with fallback=openai/gpt-oss-20b"};
    QTest::newRow("groq 400 for another reason")
        << CleanupEngine::groq << groqModel << fallback
        << QList<ScriptedReply>{ScriptedReply::json("{\"error\":{\"message\":\"messages too long\"}}", 400), ok} << raw
        << QStringList{groqModel} << QStringList{};
    QTest::newRow("fallback unavailable too")
        << CleanupEngine::groq << groqModel << fallback << QList<ScriptedReply>{notFound, notFound} << raw
        << QStringList{groqModel, groqFallback}
        << QStringList{"CLEANUP-MODEL-UNAVAILABLE engine=groq model=qwen/qwen3.8-27b status=404 — retrying ONCE "
                       "with fallback=openai/gpt-oss-20b",
                       "CLEANUP-MODEL-UNAVAILABLE fallback=openai/gpt-oss-20b ALSO unavailable status=404 — cleanup "
                       "is off until the app ships new model ids"};
    QTest::newRow("xai 404, no fallback")
        << CleanupEngine::grok << QStringLiteral("grok-4.3") << std::optional<QString>() << QList<ScriptedReply>{notFound, ok}
        << raw << QStringList{"grok-4.3"}
        << QStringList{"CLEANUP-MODEL-UNAVAILABLE engine=grok model=grok-4.3 status=404 — no fallback configured, "
                       "pasting raw text"};
    QTest::newRow("fallback equal to the model")
        << CleanupEngine::groq << groqModel << std::optional<QString>(groqModel) << QList<ScriptedReply>{notFound, ok}
        << raw << QStringList{groqModel}
        << QStringList{"CLEANUP-MODEL-UNAVAILABLE engine=groq model=qwen/qwen3.8-27b status=404 — no fallback "
                       "configured, pasting raw text"};
}

void CleanerClientTest::fallbackModel()
{
    QFETCH(CleanupEngine, engine);
    QFETCH(QString, model);
    QFETCH(std::optional<QString>, fallback);
    QFETCH(QList<ScriptedReply>, replies);
    QFETCH(QString, result);
    QFETCH(QStringList, models);
    QFETCH(QStringList, unavailableLines);
    for (const auto &reply : replies)
        server().enqueue(reply);

    QCOMPARE(client(engine, model, fallback)->clean(raw, LanguageMode::en, CleanerStyle::simple), result);

    QStringList requested;
    QStringList efforts;
    for (const auto &request : server().requests()) {
        requested.append(bodyOf(request).value("model").toString());
        efforts.append(bodyOf(request).value("reasoning_effort").toString());
    }
    QCOMPARE(requested, models);
    if (models.size() == 2) {
        // The fallback here is the gpt-oss model, so the second request carries effort "low".
        QCOMPARE(efforts.last(), QStringLiteral("low"));
        // Both attempts carry the same prompt.
        QCOMPARE(bodyOf(server().requests()[0]).value("messages"), bodyOf(server().requests()[1]).value("messages"));
    }

    QStringList unavailable;
    for (const auto &entry : log().entriesIn(QStringLiteral("cleaner"))) {
        if (entry.message.startsWith(QStringLiteral("CLEANUP-MODEL-UNAVAILABLE"))) {
            // The model-unavailable lines are logged at error level, while the other lines in this
            // suite are not checked for level.
            QCOMPARE(entry.level, SystemLogLevel::error);
            unavailable.append(entry.message);
        }
    }
    QCOMPARE(unavailable, unavailableLines);
}

// Works out how long to pause the engine after a 429. Retry-After 30 gives 30 s. "7m12.5s" in the
// error message gives 432.5 s. With two reset headers the longer one wins: "2s" and "6m0s" give
// 360 s. With nothing to read, the pause is 300 s.
void CleanerClientTest::rateLimitPausesTheEngine_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<double>("seconds");

    const ScriptedReply tooMany = ScriptedReply::json("{\"error\":{\"message\":\"Rate limit reached.\"}}", 429);
    QTest::newRow("retry-after") << tooMany.withHeader("Retry-After", "30") << 30.0;
    QTest::newRow("error message")
        << ScriptedReply::json("{\"error\":{\"message\":\"Rate limit reached. Please try again in 7m12.5s. Visit the docs.\"}}",
                               429)
        << 432.5;
    QTest::newRow("reset headers") << tooMany.withHeader("x-ratelimit-reset-requests", "2s")
                                              .withHeader("X-RateLimit-Reset-Tokens", "6m0s")
                                   << 360.0;
    QTest::newRow("nothing usable") << tooMany << 300.0;
}

void CleanerClientTest::rateLimitPausesTheEngine()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(double, seconds);
    server().enqueue(reply);
    const auto groq = client(CleanupEngine::groq, groqModel, groqFallback);

    QCOMPARE(groq->clean(raw, LanguageMode::en, CleanerStyle::simple), raw);
    // The fallback is configured, yet a 429 does not trigger it, so only one request is made.
    QCOMPARE(server().requestCount(), 1); // a 429 is no reason for the fallback model
    // The expected pause end, kept to fractions of a second. For the 432.5 s row it lies 432.5 s
    // after m_now.
    const auto end = m_now + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
    // The log line shows whole seconds only, so 432.5 is logged as 432.
    QCOMPARE(logLines(), QStringList{QStringLiteral("cleaner rate-limited — suspended %1s engine=groq")
                                             .arg(qint64(seconds))});

    // The next take inside the pause sends nothing; the other engine is not affected.
    log().clear();
    // 100 ms before the pause ends, the same client is still held back by the shared gate.
    m_now = end - 100ms;
    QCOMPARE(groq->clean(raw, LanguageMode::en, CleanerStyle::simple), raw);
    QCOMPARE(server().requestCount(), 1);
    QCOMPARE(logLines(), QStringList{QStringLiteral("cleaner skipped (quota-suspended engine=groq)")});
    // The pause is kept per engine, so grok stays allowed.
    QVERIFY(m_gate->shouldAttempt(QStringLiteral("grok"), m_now));

    // Once it has run out, requests go out again.
    m_now = end;
    server().enqueue(ScriptedReply::json(chatReply(cleaned)));
    QCOMPARE(groq->clean(raw, LanguageMode::en, CleanerStyle::simple), cleaned);
    QCOMPARE(server().requestCount(), 2);
}

// Four ways the request can fail before any HTTP answer. Each returns the raw text with one error
// line.
void CleanerClientTest::transportFailuresReturnTheRawText()
{
    struct Case {
        const char *name;
        CleanupTransport transport;
        std::function<void()> prepare;
    };
    CleanupTransport refused;
    // Points at a loopback port with nothing listening, so the connection is refused.
    refused.endpoint = test::unusedLoopbackUrl(QStringLiteral("/v1/chat/completions"));
    CleanupTransport slow;
    // The server below never answers, so the 200 ms timeout decides the outcome.
    slow.timeout = 200ms;
    CleanupTransport cancelled;
    // The token is cancelled before clean() is called.
    cancelled.token.cancel();

    const QList<Case> cases{
        {"refused", refused, [] {}},
        {"timed out", slow, [this] { server().setResponse(ScriptedReply::silent()); }},
        {"dropped", {}, [this] { server().setResponse(ScriptedReply::dropped()); }},
        {"cancelled", cancelled, [] {}},
    };
    for (const auto &c : cases) {
        // The cases run in one test function, so the log is cleared before each one to keep the
        // single-line check per case.
        log().clear();
        c.prepare();
        QCOMPARE(client(CleanupEngine::grok, "grok-4.3", std::nullopt, CleanupLevel::light, apiKey, c.transport)
                     ->clean(raw, LanguageMode::en, CleanerStyle::simple),
                 raw);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("cleaner error: "))
                     && lines.first().endsWith(QStringLiteral(" → returning raw")),
                 c.name);
    }
}

// A plain-HTTP endpoint is refused. The error line names the host, so it is clear where the key
// would have gone.
void CleanerClientTest::refusesToSendTheKeyInTheClear()
{
    CleanupTransport transport;
    transport.endpoint = QUrl(QStringLiteral("http://cleanup.example.com/v1/chat/completions"));
    QCOMPARE(client(CleanupEngine::grok, "grok-4.3", std::nullopt, CleanupLevel::light, apiKey, transport)
                 ->clean(raw, LanguageMode::en, CleanerStyle::simple),
             raw);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("cleaner error: ")));
    QVERIFY(lines.first().contains(QStringLiteral("cleanup.example.com")));
}

// The apple engine has no cloud endpoint. clean() sends nothing and returns the raw text.
void CleanerClientTest::onDeviceEngineHasNoRequest()
{
    QCOMPARE(client(CleanupEngine::apple, "grok-4.3")->clean(raw, LanguageMode::en, CleanerStyle::simple), raw);
    QCOMPARE(server().requestCount(), 0);
    QCOMPARE(logLines(), QStringList{QStringLiteral("cleaner error: not a cloud clean-up engine → returning raw")});
}

// Each engine reads its own key from the keychain. Grok uses the stored cleanerModel setting, or
// "grok-4.3" when the setting is absent, and has no fallback. Groq ignores the stored setting and
// uses its fixed model and fallback.
void CleanerClientTest::forEngineReadsTheKeyAndModelsOfTheEngine_data()
{
    QTest::addColumn<CleanupEngine>("engine");
    QTest::addColumn<QString>("storedModel"); // empty: the setting is absent
    QTest::addColumn<QByteArray>("bearer");
    QTest::addColumn<QStringList>("models"); // the first answer is 404, so a fallback shows

    QTest::newRow("xai, default model") << CleanupEngine::grok << QString() << QByteArray("Bearer xai-secret")
                                        << QStringList{"grok-4.3"};
    QTest::newRow("xai, chosen model") << CleanupEngine::grok << QStringLiteral("grok-5-mini")
                                       << QByteArray("Bearer xai-secret") << QStringList{"grok-5-mini"};
    QTest::newRow("groq, fixed models") << CleanupEngine::groq << QStringLiteral("grok-5-mini")
                                        << QByteArray("Bearer groq-secret") << QStringList{groqModel, groqFallback};
}

void CleanerClientTest::forEngineReadsTheKeyAndModelsOfTheEngine()
{
    QFETCH(CleanupEngine, engine);
    QFETCH(QString, storedModel);
    QFETCH(QByteArray, bearer);
    QFETCH(QStringList, models);

    InMemoryKeychainStore keychain;
    QVERIFY(keychain.set("xai-secret", KeychainAccounts::service, KeychainAccounts::xaiApiKey).hasValue());
    QVERIFY(keychain.set("groq-secret", KeychainAccounts::service, KeychainAccounts::groqApiKey).hasValue());
    InMemorySettingsStore settings;
    if (!storedModel.isEmpty())
        settings.setValue(SettingsKeys::cleanerModel, storedModel);
    const Preferences preferences(settings);
    // Every request gets a 404, so the client moves on to a fallback whenever one is configured.
    // The models list thus shows both groq models.
    server().setResponse(ScriptedReply::json("{}", 404));
    CleanupTransport transport;
    transport.endpoint = server().url(QStringLiteral("/v1/chat/completions"));

    const auto cleaner = CleanerClient::forEngine(engine, keychain, preferences, CleanupLevel::light, {}, {}, m_gate,
                                                  AppToneCategory::general, http(), transport);
    QVERIFY(cleaner);
    QCOMPARE(cleaner->clean(raw, LanguageMode::en, CleanerStyle::simple), raw);
    QStringList requested;
    for (const auto &request : server().requests()) {
        QCOMPARE(request.header("Authorization"), bearer);
        requested.append(bodyOf(request).value("model").toString());
    }
    QCOMPARE(requested, models);

    InMemorySettingsStore empty;
    // For the apple engine forEngine returns nothing, so there is no client to call.
    QVERIFY(!CleanerClient::forEngine(CleanupEngine::apple, keychain, Preferences(empty), CleanupLevel::light, {}, {},
                                      m_gate, AppToneCategory::general, http()));
}

QTEST_GUILESS_MAIN(CleanerClientTest)
#include "CleanerClientTest.moc"
