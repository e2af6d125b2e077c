/*
 * Checks that the cloud segment client uploads one WAV segment as a multipart POST and turns the
 * reply into a trimmed transcript or a typed error. Each test builds a fresh client with client()
 * against the fixture's local server and runs it through upload(), which wraps test::runBatch. The
 * sleep callback in client() records each requested pause in m_sleeps under m_sleepMutex instead
 * of waiting, so retry delays can be checked without slowing the run. init() gives every test a
 * new SegmentLane and resets the sleeps and send time-out, so trip state and launch counts never
 * carry over between rows. Assertions read what the server recorded, what the recording send saw,
 * and the lane's trip state.
 */
#include "Audio/AudioFormat.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Providers/Cloud/QORCloudSegmentClient.h"
#include "Transcription/SegmentLane.h"
#include "testlib/BatchRun.h"
#include "testlib/FakeAccessTokenSource.h"
#include "testlib/NetworkClientFixture.h"
#include "testlib/PcmFixture.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using test::ScriptedReply;

namespace {

using Outcome = Result<QString, TranscriptionError>;
using Token = test::FakeAccessTokenSource::Answer;
using Tokens = QList<Token>;

// The text is padded with spaces, while the rows expect "ok:the words of this segment", so a
// passing test shows the client trims the transcript.
const QByteArray transcriptReply = "{\"text\":\" the words of this segment \"}";

// "ok:<text>", "cloud:<kind>", "http:<kind>" or "segment:implausiblyShort", for table rows.
QString outcomeName(const Outcome &outcome)
{
    // A Result converts to true on success; the value is appended as is, so trimming seen in the
    // rows comes from the client.
    if (outcome)
        return QStringLiteral("ok:") + outcome.value();
    const TranscriptionError &error = outcome.error();
    // Error types are tried in this order. A cloud error is named by its numeric kind plus
    // localizedDescription(), so a row matches only when both the kind and the message agree with
    // what cloudName() builds.
    if (const auto *cloud = error.as<QORCloudError>())
        return QStringLiteral("cloud:") + QString::number(int(cloud->kind)) + QLatin1Char('/') + error.localizedDescription();
    if (const auto *failure = error.as<HttpFailure>())
        return QStringLiteral("http:") + HttpFailure::kindName(failure->kind);
    // Every SegmentError maps to this one name; the implausibly short transcript is the only case
    // these tests produce.
    if (error.as<QORCloudSegmentClient::SegmentError>())
        return QStringLiteral("segment:implausiblyShort");
    return QStringLiteral("other");
}

// Builds the expected name from userMessage() in the same shape outcomeName() uses.
// retriesAndRefresh compares with startsWith, which lets its "cloud:1/" row match whatever message
// follows the kind.
QString cloudName(QORCloudError::Kind kind)
{
    const QORCloudError error = QORCloudError::of(kind);
    return QStringLiteral("cloud:") + QString::number(int(kind)) + QLatin1Char('/') + error.userMessage();
}

} // namespace

// Registered so QTest::addColumn and QFETCH can carry these types through the data tables.
Q_DECLARE_METATYPE(QList<ScriptedReply>)
Q_DECLARE_METATYPE(Tokens)
Q_DECLARE_METATYPE(std::optional<QString>)

class QORCloudSegmentClientTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    QORCloudSegmentClientTest() : NetworkClientFixture(QStringLiteral("stt")) {}

private:
    // Shared by every client a test builds; trippedLaneRefusesLaterUploads relies on two clients
    // seeing the same lane state.
    std::shared_ptr<SegmentLane> m_lane;
    std::mutex m_sleepMutex;
    // Filled only by the sleep callback in client(), under m_sleepMutex; each entry is one
    // requested pause rounded down to whole milliseconds.
    QList<qint64> m_sleeps; // milliseconds
    // Read on every client() call; init() restores 20 s and retriesAndRefresh lowers it so silent
    // replies time out quickly.
    std::chrono::milliseconds m_sendTimeout{20'000};

    // Defaults give no refresh, no prompt, no language, token "tok-1" and the fixture server's
    // "/api/" base. The token is captured by value, so every call to the source returns the same
    // optional. Note that prompt comes before language in the parameter list.
    std::shared_ptr<QORCloudSegmentClient> client(QORCloudTransport::TokenRefresh refresh = {},
                                                  std::optional<QString> prompt = std::nullopt,
                                                  std::optional<QString> language = std::nullopt,
                                                  std::optional<QString> token = QStringLiteral("tok-1"),
                                                  QString baseURL = QString())
    {
        // Only a null string picks the fixture server, so failsBeforeSending rows that pass
        // QString() reach it, while a row with an explicit address uses that address.
        if (baseURL.isNull())
            baseURL = server().url(QStringLiteral("/api/")).toString();
        // The 300 ms in the timing is the retry pause that retriesAndRefresh expects to find in
        // m_sleeps.
        return std::make_shared<QORCloudSegmentClient>(
            m_lane, baseURL, std::move(language), std::move(prompt), [token] { return token; }, std::move(refresh),
            recordingSend(), QORCloudSegmentTiming{m_sendTimeout, 300ms},
            [this](std::chrono::nanoseconds duration) {
                std::lock_guard lock(m_sleepMutex);
                m_sleeps.append(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
            });
    }

    static test::BatchRun upload(const std::shared_ptr<QORCloudSegmentClient> &client, const QByteArray &wav)
    {
        return test::runBatch(*client, wav);
    }

    // A steady tone at amplitude 0.1 wrapped in a WAV header; the plausibility rows treat this
    // level as loud.
    static QByteArray loudWav(double seconds) { return AudioFormat::wavFile(test::steadyPcm(seconds, 0.1)); }

private slots:
    void init()
    {
        // Runs the fixture's own setup first, so the server and recorded sends are fresh before
        // the lane is replaced.
        NetworkClientFixture::init();
        m_lane = std::make_shared<SegmentLane>(QUuid::createUuid());
        m_sleeps.clear();
        m_sendTimeout = 20'000ms;
    }

    // The segment request: its address under the base's prefix, bearer token, a fresh multipart
    // boundary, the fields in order (language and prompt only when sent), the WAV unchanged.
    void request_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<std::optional<QString>>("prompt");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("sentPrompt");
        // " EN " must go out as "en", and the prompt with its surrounding whitespace and newline
        // removed.
        QTest::newRow("language and prompt") << std::optional<QString>(QStringLiteral(" EN "))
                                             << std::optional<QString>(QStringLiteral("  earlier words \n"))
                                             << QStringList{"language", "dictation_id", "prompt", "file"}
                                             << QStringLiteral("earlier words");
        // Both "auto" and a whitespace-only prompt leave their fields out entirely, not sent
        // empty.
        QTest::newRow("auto language, blank prompt")
            << std::optional<QString>(QStringLiteral("auto")) << std::optional<QString>(QStringLiteral("   "))
            << QStringList{"dictation_id", "file"} << QString();
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>()
                                 << QStringList{"dictation_id", "file"} << QString();
        // 1500 characters in, only the first 1000 sent.
        QTest::newRow("long prompt cut to 1000 scalars")
            << std::optional<QString>() << std::optional<QString>(QString(1500, QLatin1Char('p')))
            << QStringList{"dictation_id", "prompt", "file"} << QString(1000, QLatin1Char('p'));
    }

    void request()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(std::optional<QString>, prompt);
        QFETCH(QStringList, fields);
        QFETCH(QString, sentPrompt);
        server().setResponse(ScriptedReply::json(transcriptReply));
        const QByteArray wav = loudWav(1.0);

        // The row's prompt goes before its language, matching client()'s parameter order.
        const test::BatchRun result = upload(client({}, prompt, language), wav);
        QCOMPARE(outcomeName(result.outcome), QStringLiteral("ok:the words of this segment"));
        // The outcome is delivered after the upload call has returned, never synchronously inside
        // it.
        QVERIFY(!result.completedInsideCall);

        QCOMPARE(server().requestCount(), 1);
        const test::RecordedRequest request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/v1/segment"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        // The Content-Type header is printed if the boundary cannot be found.
        QVERIFY2(!boundaryOf(request).isEmpty(), request.header("Content-Type").constData());
        QStringList names;
        for (const auto &part : request.parts)
            names.append(QString::fromUtf8(part.name));
        QCOMPARE(names, fields);
        // The dictation ID is the lane's UUID without braces and in upper case.
        QCOMPARE(request.part("dictation_id")->data, m_lane->dictationID().toString(QUuid::WithoutBraces).toUpper().toUtf8());
        if (fields.contains(QStringLiteral("language")))
            QCOMPARE(request.part("language")->data, QByteArray("en"));
        if (!sentPrompt.isEmpty())
            QCOMPARE(QString::fromUtf8(request.part("prompt")->data), sentPrompt);
        const auto file = request.part("file");
        QCOMPARE(file->fileName, std::optional<QByteArray>("audio.wav"));
        QCOMPARE(file->contentType, QByteArray("audio/wav"));
        QCOMPARE(file->data, wav);
        QCOMPARE(sentRequests().size(), 1);
        // The 20 s send time-out from init() is passed through to the send unchanged.
        QCOMPARE(sentRequests().first().timeout, 20'000ms);
        // One upload counts as exactly one launch on the lane, however the request ends.
        QCOMPARE(m_lane->launchedCount(), 1);
    }

    // At most one retry after a transport failure (0.3 s later) and one refresh after a 401, in
    // whichever order they come; every failure trips the lane. (A silent server makes the
    // transport failure: a time-out, which nothing below the client retries on its own.)
    void retriesAndRefresh_data()
    {
        QTest::addColumn<QList<ScriptedReply>>("replies");
        QTest::addColumn<Tokens>("refreshTokens");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("sentTokens");
        QTest::addColumn<int>("refreshCalls");
        QTest::addColumn<int>("sleeps");

        const ScriptedReply ok = ScriptedReply::json(transcriptReply);
        const ScriptedReply refused = ScriptedReply::json("{\"error\":\"nope\"}", 401);
        const ScriptedReply silent = ScriptedReply::silent();
        const ScriptedReply dropped = ScriptedReply::dropped();
        const Token fresh = QStringLiteral("tok-2");
        const QString okName = QStringLiteral("ok:the words of this segment");

        // One retry after the time-out: the same token twice and one 300 ms pause.
        QTest::newRow("timed out, then answered") << QList<ScriptedReply>{silent, ok} << Tokens{} << okName
                                                  << QStringList{"tok-1", "tok-1"} << 0 << 1;
        // The retry is spent, so the second time-out is final and the third reply is never
        // requested.
        QTest::newRow("timed out twice") << QList<ScriptedReply>{silent, silent, ok} << Tokens{}
                                         << QStringLiteral("http:timedOut") << QStringList{"tok-1", "tok-1"} << 0 << 1;
        // Every connection closed unanswered: the server sees our two sends, nothing more.
        QTest::newRow("dropped every time") << QList<ScriptedReply>(8, dropped) << Tokens{}
                                            << QStringLiteral("http:connection") << QStringList{"tok-1", "tok-1"} << 0
                                            << 1;
        QTest::newRow("garbled, then answered") << QList<ScriptedReply>{ScriptedReply::garbage("NOT HTTP\r\n\r\n"), ok}
                                                << Tokens{} << okName << QStringList{"tok-1", "tok-1"} << 0 << 1;
        QTest::newRow("dropped, then answered") << QList<ScriptedReply>{dropped, ok} << Tokens{} << okName
                                                << QStringList{"tok-1", "tok-1"} << 0 << 1;
        // The refreshed token goes straight out again with no pause, because a refresh is not a
        // retry.
        QTest::newRow("401, refreshed, answered") << QList<ScriptedReply>{refused, ok} << Tokens{fresh} << okName
                                                  << QStringList{"tok-1", "tok-2"} << 1 << 0;
        // A token with time left comes back unchanged from the refresh: sent again, refused again.
        QTest::newRow("401 twice") << QList<ScriptedReply>{refused, refused, ok}
                                   << Tokens{Token(QStringLiteral("tok-1"))}
                                   << cloudName(QORCloudError::Kind::unauthorized) << QStringList{"tok-1", "tok-1"}
                                   << 1 << 0;
        // An empty token list makes the refresh yield nothing, so the 401 fails without a second
        // send.
        QTest::newRow("401, signed out") << QList<ScriptedReply>{refused, ok} << Tokens{}
                                         << cloudName(QORCloudError::Kind::unauthorized) << QStringList{"tok-1"} << 1
                                         << 0;
        // Both budgets are used in sequence: retry with tok-1 after the time-out, then refresh to
        // tok-2 after the 401.
        QTest::newRow("timed out, 401, answered") << QList<ScriptedReply>{silent, refused, ok} << Tokens{fresh}
                                                  << okName << QStringList{"tok-1", "tok-1", "tok-2"} << 1 << 1;
        // After refreshing, the retry keeps the new token tok-2.
        QTest::newRow("401, timed out, answered") << QList<ScriptedReply>{refused, silent, ok} << Tokens{fresh}
                                                  << okName << QStringList{"tok-1", "tok-2", "tok-2"} << 1 << 1;
        // A 500 is neither retried nor refreshed; its message is left open by the "cloud:1/"
        // prefix.
        QTest::newRow("server error: no retry") << QList<ScriptedReply>{ScriptedReply::json("{}", 500), ok}
                                                << Tokens{} << QStringLiteral("cloud:1/") << QStringList{"tok-1"} << 0
                                                << 0;
    }

    void retriesAndRefresh()
    {
        QFETCH(QList<ScriptedReply>, replies);
        QFETCH(Tokens, refreshTokens);
        QFETCH(QString, outcome);
        QFETCH(QStringList, sentTokens);
        QFETCH(int, refreshCalls);
        QFETCH(int, sleeps);
        for (const ScriptedReply &reply : replies)
            server().enqueue(reply);
        // 150 ms lets each silent reply time out quickly, well inside the test's run time.
        m_sendTimeout = 150ms;
        auto session = std::make_shared<test::FakeAccessTokenSource>(refreshTokens);
        int trips = 0;
        // Counts trip callbacks, so the test can check that a failure trips the lane once however
        // many sends it took.
        m_lane->setOnTrip([&trips] { ++trips; });

        const test::BatchRun result = upload(client(AccessTokenSource::refreshCallback(session)), loudWav(1.0));
        // startsWith lets the error row match on the kind alone; on failure the actual name is
        // printed.
        QVERIFY2(outcomeName(result.outcome).startsWith(outcome), qPrintable(outcomeName(result.outcome)));

        // Counted where it matters: what the server received.
        QTest::qWait(50);
        QStringList tokens;
        QSet<QByteArray> contentTypes;
        for (const test::RecordedRequest &request : server().requests()) {
            // mid(7) strips the "Bearer " prefix, leaving the token alone.
            tokens.append(QString::fromUtf8(request.header("Authorization").mid(7)));
            contentTypes.insert(request.header("Content-Type"));
        }
        QCOMPARE(tokens, sentTokens);
        QCOMPARE(sentRequests().size(), tokens.size());
        // One distinct Content-Type per request shows each send used its own boundary.
        QCOMPARE(contentTypes.size(), tokens.size()); // a new boundary for every send
        QCOMPARE(session->calls(), refreshCalls);
        // QList(n, 300) is n entries of 300, so the rows expect either no pause or exactly one 300
        // ms pause.
        QCOMPARE(m_sleeps, QList<qint64>(sleeps, 300));
        // Exactly one trip on failure, none on success, whatever retries came before.
        QCOMPARE(trips, result.outcome ? 0 : 1);
        QCOMPARE(m_lane->tripError().has_value(), !result.outcome);
        QCOMPARE(m_lane->launchedCount(), 1);
    }

    // A loud segment of 2 s or more must bring back at least 2 characters per second.
    void plausibility_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");
        const QByteArray loud3s = test::steadyPcm(3.0, 0.1); // 96,000 bytes
        // At 2 characters per second, 3 s needs at least 6, so "abcd" fails.
        QTest::newRow("loud 3 s, 4 characters") << loud3s << QByteArray("{\"text\":\"abcd\"}")
                                                << QStringLiteral("segment:implausiblyShort");
        // Six characters meet the 6 needed, and the reply text is returned trimmed.
        QTest::newRow("loud 3 s, 6 characters") << loud3s << QByteArray("{\"text\":\" abcdef \"}")
                                                << QStringLiteral("ok:abcdef");
        // At amplitude 0.0119 the segment does not count as loud, so an empty transcript is
        // accepted.
        QTest::newRow("quiet 3 s, empty") << test::steadyPcm(3.0, 0.0119) << QByteArray("{\"text\":\"\"}")
                                          << QStringLiteral("ok:");
        // Loud but under 2 s, so the rule does not apply and an empty transcript passes.
        QTest::newRow("loud 1.9 s, empty") << test::steadyPcm(1.9, 0.1) << QByteArray("{\"text\":\"\"}")
                                           << QStringLiteral("ok:");
        // A reply without a "text" member is a decode error, not an empty transcript.
        QTest::newRow("no text member") << loud3s << QByteArray("{\"transcript\":\"abcdef\"}")
                                        << cloudName(QORCloudError::Kind::decode);
    }

    void plausibility()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        server().setResponse(ScriptedReply::json(reply));
        const test::BatchRun result = upload(client(), AudioFormat::wavFile(pcm));
        QCOMPARE(outcomeName(result.outcome), outcome);
        // The lane trips exactly when the upload fails, the plausibility failure included.
        QCOMPARE(m_lane->tripError().has_value(), !result.outcome);
    }

    // Problems found before any request: nothing is sent, and the lane trips.
    void failsBeforeSending_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("outcome");
        // A missing token and an empty one both count as missing.
        QTest::newRow("no token") << std::optional<QString>() << QString() << cloudName(QORCloudError::Kind::missingToken);
        QTest::newRow("empty token") << std::optional<QString>(QString("")) << QString()
                                     << cloudName(QORCloudError::Kind::missingToken);
        // This address is not http or https, so it is rejected as a bad base address.
        QTest::newRow("not a web address") << std::optional<QString>(QStringLiteral("tok-1"))
                                           << QStringLiteral("ftp:/nowhere") << cloudName(QORCloudError::Kind::badBaseURL);
        // A token never travels in clear text to another host.
        QTest::newRow("plain http off loopback") << std::optional<QString>(QStringLiteral("tok-1"))
                                                 << QStringLiteral("http://cloud.example.com")
                                                 << cloudName(QORCloudError::Kind::notConfigured);
    }

    void failsBeforeSending()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, baseURL);
        QFETCH(QString, outcome);
        // An empty baseURL column is a null QString, so those rows use the fixture server and fail
        // on the token alone.
        const test::BatchRun result = upload(client({}, std::nullopt, std::nullopt, token, baseURL), loudWav(1.0));
        QCOMPARE(outcomeName(result.outcome), outcome);
        // Each of these problems stops the upload before anything reaches the server.
        QCOMPARE(server().requestCount(), 0);
        QVERIFY(m_lane->tripError().has_value());
    }

    // After the first failure the take's later uploads fail at once with that first error,
    // without a request and without being counted (still delivered after transcribe() returns).
    void trippedLaneRefusesLaterUploads()
    {
        // A 500 makes the first upload fail and trip the lane.
        server().setResponse(ScriptedReply::json("{}", 500));
        int trips = 0;
        // The callback reads the lane, which shows the trip error is already stored when the
        // callback runs.
        m_lane->setOnTrip([this, &trips] {
            ++trips;
            QVERIFY(m_lane->tripError().has_value()); // the callback may read the lane
        });

        const test::BatchRun first = upload(client(), loudWav(1.0));
        QVERIFY(!first.outcome);
        QCOMPARE(m_lane->launchedCount(), 1);

        // A 429 would give a different outcome, so matching the first outcome shows that no
        // request was made.
        server().setResponse(ScriptedReply::json(transcriptReply, 429));
        const test::BatchRun second = upload(client(), loudWav(1.0));
        // The refusal is delivered on the caller's thread, but only after the upload call returns.
        QVERIFY(second.completedOnCaller);
        QVERIFY(!second.completedInsideCall);
        QCOMPARE(outcomeName(second.outcome), outcomeName(first.outcome));
        QCOMPARE(server().requestCount(), 1);
        QCOMPARE(m_lane->launchedCount(), 1);

        // A second trip with a different error keeps the first one and does not call the callback
        // again.
        m_lane->trip(TranscriptionError(HttpFailure{HttpFailure::Kind::timedOut, {}}, QStringLiteral("late")));
        QCOMPARE(outcomeName(Outcome(Failure{*m_lane->tripError()})), outcomeName(first.outcome));
        QCOMPARE(trips, 1);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(QORCloudSegmentClientTest)
#include "QORCloudSegmentClientTest.moc"
