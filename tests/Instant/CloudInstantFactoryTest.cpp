/*
 * Tests the cloud instant-dictation session that CloudInstantFactory builds, run against a fake
 * HTTP server. PCM goes into the session in small slices, each closed segment is posted to
 * /v1/segment, and the joined raw text is sent to /v1/clean and then passed through the request's
 * postProcess. The fake server picks a transcript from the first sample's loudness, so each
 * segment can be told apart. Each test gets a fresh SegmentLane, whose trips are counted through
 * its callback, and a fake token source that holds one answer. The tests cover a normal take, a
 * refused token, a stop that runs past its limit and falls back to one batch upload, and a cancel.
 */
#include "Audio/AudioFormat.h"
#include "Instant/CloudInstantFactory.h"
#include "Instant/InstantPolicy.h"
#include "Providers/Cloud/QORCloudBatchClient.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Transcription/SegmentLane.h"
#include "Transcription/TranscriptionCoordinator.h"
#include "testlib/FakeAccessTokenSource.h"
#include "testlib/NetworkClientFixture.h"
#include "testlib/InstantStop.h"
#include "testlib/PcmFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

#include <future>

using namespace murvane;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::RecordedRequest;
using test::ScriptedReply;

namespace {

// The fake cloud tells segments apart by their loudness.
const QMap<qint16, QByteArray> transcriptsByLevel{
    {3277, "the first part of the take"},      // 0.1
    {6554, "and here comes the second part"},  // 0.2
    {262, "Thank you."},                       // 0.008: quiet
};

// Six seconds of steady tone at `level`, then 0.7 s of silence; each call stands for one spoken
// part of a take.
QByteArray spokenSegment(double level)
{
    return test::steadyPcm(6.0, level) + test::silentPcm(0.7);
}

// pcm.mid gives the remainder as the last slice, so a size that is not a multiple of 640 still
// arrives whole.
void feed(InstantPipelineSession &session, const QByteArray &pcm)
{
    for (qsizetype at = 0; at < pcm.size(); at += 640)
        session.ingest(pcm.mid(at, 640));
}

// Exact path match; the result keeps the order in which the server recorded the requests.
QList<RecordedRequest> requestsTo(const FakeHttpServer &server, const QByteArray &path)
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

} // namespace

class CloudInstantFactoryTest : public test::NetworkClientFixture {
    Q_OBJECT

public:
    CloudInstantFactoryTest() : NetworkClientFixture(QStringLiteral("stt")) {}

private:
    // Shared with each session through request.lane, so tests can read its launch count and trip
    // error afterwards.
    std::shared_ptr<SegmentLane> m_lane;
    std::shared_ptr<test::FakeAccessTokenSource> m_account;
    // Bumped by the lane's trip callback and read with load() in the tests.
    std::atomic<int> m_trips{0};

    // Answers segments by loudness and cleans by prefixing "Clean: ", each after `delay`.
    void answerLikeTheCloud(std::chrono::milliseconds delay = 0ms)
    {
        // A handler set here replaces any fixed response until it is cleared with an empty one.
        server().setHandler([delay](const RecordedRequest &request) {
            if (request.path == "/v1/clean") {
                const QString text = QJsonDocument::fromJson(request.body).object().value(QLatin1String("text")).toString();
                const QJsonObject reply{{QStringLiteral("text"), QStringLiteral("Clean: ") + text},
                                        {QStringLiteral("cleaned"), true}};
                return ScriptedReply::json(QJsonDocument(reply).toJson()).after(delay);
            }
            const auto file = request.part("file");
            // Byte 44 is read as the first 16-bit sample after a 44-byte WAV header; the size
            // check guarantees bytes 44 and 45 exist, otherwise the level is 0. A sample of 3277
            // maps to "the first part of the take"; an unlisted level gives an empty transcript.
            const qint16 level = file && file->data.size() > 45 ? qAbs(qFromLittleEndian<qint16>(file->data.constData() + 44)) : 0;
            return ScriptedReply::json("{\"text\":\"" + transcriptsByLevel.value(level) + "\"}").after(delay);
        });
    }

    std::shared_ptr<InstantPipelineSession> makeSession(std::chrono::milliseconds stopTimeout = 10s)
    {
        // The token provider always gives "tok-1"; only a refresh goes through m_account, which
        // the refused-token test counts.
        CloudInstantFactory::Request request;
        request.lane = m_lane;
        request.baseURL = server().url(QStringLiteral("/")).toString();
        request.language = QStringLiteral("en");
        request.level = CleanupLevel::medium;
        request.vocabulary = {QStringLiteral("Murvane")};
        request.tokenProvider = [] { return std::optional<QString>(QStringLiteral("tok-1")); };
        request.refreshToken = AccessTokenSource::refreshCallback(m_account);
        request.postProcess = [](const QString &text) { return text + QStringLiteral(" (post)"); };
        request.send = recordingSend();
        CloudInstantFactory::Timing timing;
        // Defaults to 10 s, so a stop only times out where a test asks for a shorter limit.
        timing.stopTimeout = stopTimeout;
        // Zero, so the retry after a token refresh is sent without waiting.
        timing.segment.retryDelay = 0ns;
        return CloudInstantFactory::makeSession(std::move(request), timing);
    }

    bool logged(const QString &text) const
    {
        const auto entries = log().entries();
        return std::any_of(entries.begin(), entries.end(), [&](const auto &entry) { return entry.message.contains(text); });
    }

    // Braceless, upper-case UUID bytes, the form the tests compare against each dictation_id sent.
    QByteArray dictationID() const { return m_lane->dictationID().toString(QUuid::WithoutBraces).toUpper().toUtf8(); }

private slots:
    void init()
    {
        // The base init runs first, before the lane and account are built for this test.
        NetworkClientFixture::init();
        m_lane = std::make_shared<SegmentLane>(QUuid::createUuid());
        m_trips = 0;
        m_lane->setOnTrip([this] { ++m_trips; });
        // A single answer, "tok-1", so the one expected refresh is served.
        m_account = std::make_shared<test::FakeAccessTokenSource>(
            QList<test::FakeAccessTokenSource::Answer>{QStringLiteral("tok-1")});
    }

    // Segments go up while the user is still talking, all under the take's dictation id; a quiet
    // tail that comes back as a stock phrase is left out; the joined text is cleaned once.
    void takeThroughTheCloud()
    {
        answerLikeTheCloud();
        const auto session = makeSession();

        feed(*session, spokenSegment(0.1));
        QVERIFY(server().waitForRequests(1));
        // Waiting for segment 0 to finish means segment 1 is sent with segment 0's text as its
        // prompt, which is checked below.
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 0 done")));
        feed(*session, spokenSegment(0.2));
        QVERIFY(server().waitForRequests(2));
        // A level of 0.008 makes the fake answer "Thank you.", so this tail is the one that gets
        // dropped.
        feed(*session, test::steadyPcm(2.0, 0.008));

        const std::optional<InstantPipelineSession::Output> output = test::stopAndWait(*session);
        QVERIFY(output);
        const QString raw = QStringLiteral("the first part of the take and here comes the second part");
        QCOMPARE(output->rawText, raw);
        QCOMPARE(output->finalText, QStringLiteral("Clean: ") + raw + QStringLiteral(" (post)"));
        QVERIFY(logged(QStringLiteral("[instant] segment 2 dropped silence hallucination")));

        const QList<RecordedRequest> segments = requestsTo(server(), "/v1/segment");
        // Three requests, the dropped tail among them: it is uploaded, and its answer is left out
        // only afterwards.
        QCOMPARE(segments.size(), 3);
        for (const RecordedRequest &segment : segments) {
            QCOMPARE(segment.part("dictation_id")->data, dictationID());
            QCOMPARE(segment.part("language")->data, QByteArray("en"));
            QCOMPARE(segment.header("Authorization"), QByteArray("Bearer tok-1"));
        }
        QVERIFY(!segments[0].part("prompt"));
        QCOMPARE(segments[1].part("prompt")->data, QByteArray("the first part of the take"));

        const QList<RecordedRequest> cleans = requestsTo(server(), "/v1/clean");
        QCOMPARE(cleans.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(cleans[0].body).object();
        QCOMPARE(body.value(QLatin1String("text")).toString(), raw);
        QCOMPARE(body.value(QLatin1String("dictation_id")).toString().toUtf8(), dictationID());
        QCOMPARE(body.value(QLatin1String("cleanup_level")).toString(), QStringLiteral("medium"));
        QCOMPARE(m_lane->launchedCount(), 3);
        QCOMPARE(m_trips.load(), 0);
    }

    // A refused token is refreshed once; refused again, the segment fails, the lane trips once
    // (no cool-off for a token problem), later segments of the take go nowhere, and the take falls
    // back.
    void refusedTokenTripsTheLane()
    {
        // Every path answers 401 with no handler set.
        server().setResponse(ScriptedReply::json("{\"error\":\"unauthorized\"}", 401));
        const auto session = makeSession();
        feed(*session, spokenSegment(0.1));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 0 FAILED")));
        // The first try plus exactly one retry after the single refresh.
        QCOMPARE(server().requestCount(), 2);
        QCOMPARE(m_account->calls(), 1);

        feed(*session, spokenSegment(0.2));
        QCOMPARE(test::stopAndWait(*session), std::nullopt);
        QVERIFY(logged(QStringLiteral("[instant] segment 1 FAILED")));
        // Still two: once the lane has tripped, the second segment sends nothing.
        QCOMPARE(server().requestCount(), 2);
        QCOMPARE(m_lane->launchedCount(), 1);
        QCOMPARE(m_trips.load(), 1);
        const auto error = m_lane->tripError();
        QVERIFY(error && error->as<QORCloudError>());
        QCOMPARE(error->as<QORCloudError>()->kind, QORCloudError::Kind::unauthorized);
        QCOMPARE(InstantPolicy::coolOffUntil(*error, QDateTime::currentDateTimeUtc()), std::nullopt);
    }

    // A stop that cannot finish in its limit gives nothing, and the take goes up whole, once,
    // through the batch client.
    void slowStopFallsBackToOneWholeUpload()
    {
        // Replies take 600 ms but the stop limit is 150 ms, so the stop must time out.
        answerLikeTheCloud(600ms);
        const auto session = makeSession(150ms);
        const QByteArray take = spokenSegment(0.1) + test::steadyPcm(1.0, 0.2);
        feed(*session, take);
        QCOMPARE(test::stopAndWait(*session), std::nullopt);
        QVERIFY(logged(QStringLiteral("[instant] stop: timeout → fallback")));

        // Clearing the handler lets the fixed response below answer the batch upload.
        server().setHandler({});
        server().setResponse(ScriptedReply::json("{\"text\":\"the whole take\"}"));
        QORCloudConfig config;
        config.baseURL = server().url(QStringLiteral("/")).toString();
        config.token = QStringLiteral("tok-1");
        const auto coordinator = TranscriptionCoordinator::create(
            [] { return nullptr; }, [http = sharedHttp(), config] { return std::make_shared<QORCloudBatchClient>(config, *http); });
        std::promise<QString> text;
        coordinator->finishStreaming(AudioFormat::wavFile(take), [&text](const QString &result, bool) { text.set_value(result); });
        auto future = text.get_future();
        QCOMPARE(future.wait_for(10s), std::future_status::ready);
        QCOMPARE(future.get(), QStringLiteral("the whole take"));

        const QList<RecordedRequest> dictates = requestsTo(server(), "/v1/dictate");
        QCOMPARE(dictates.size(), 1);
        // The whole take goes up as a single WAV file, byte for byte the same as
        // AudioFormat::wavFile(take).
        QCOMPARE(dictates[0].part("file")->data, AudioFormat::wavFile(take));
        // The late segment answers still land, in a session nobody reads any more.
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 1 done")));
        // The abandoned session never sends a clean, even after its segments finish late.
        QVERIFY(requestsTo(server(), "/v1/clean").isEmpty());
    }

    // A cancelled take's uploads finish into nothing: no clean request, no output.
    void cancelledTakeDropsItsResults()
    {
        answerLikeTheCloud();
        // Replies are held back until setHolding(false), so both uploads are still open when the
        // cancel comes.
        server().setHolding(true);
        const auto session = makeSession();
        feed(*session, spokenSegment(0.1) + test::steadyPcm(1.0, 0.2));
        // Runs on its own thread because stopAndWait blocks until the session ends.
        auto stopped = std::async(std::launch::async, [session] { return test::stopAndWait(*session); });
        QVERIFY(server().waitForRequests(2));
        session->cancel();
        QCOMPARE(stopped.wait_for(5s), std::future_status::ready);
        QCOMPARE(stopped.get(), std::nullopt);

        server().setHolding(false);
        // Released replies are still logged as done, yet they lead to no clean request.
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 0 done")));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 1 done")));
        QVERIFY(requestsTo(server(), "/v1/clean").isEmpty());
    }
};

QTEST_GUILESS_MAIN(CloudInstantFactoryTest)
#include "CloudInstantFactoryTest.moc"
