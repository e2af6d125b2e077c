/*
 * Checks how InstantPolicy::coolOffUntil maps a transcription error to a cool-off: none, five
 * minutes after the given time, or the policy's distant future. The data function builds one row
 * per error. Each row carries the error in a shared_ptr column and the expected CoolOff. The test
 * function fetches the row, runs the policy against a fixed clock, and switches on the expected
 * outcome to choose its comparison. Transport failures, a segment that is implausibly short, and
 * configuration or authorisation errors expect no cool-off.
 */
#include "Instant/InstantPolicy.h"
#include "Network/HttpFailure.h"
#include "Support/JsonDecodingError.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Providers/Cloud/QORCloudSegmentClient.h"

#include <QTest>

using namespace murvane;

namespace {

// The three outcomes a row can expect. coolOff switches on this value to decide what the returned
// optional must hold.
enum class CoolOff { none, fiveMinutes, untilQuit };

// Wraps a cloud error together with its own user message, so rows differ only in the error they
// carry.
TranscriptionError cloud(QORCloudError error)
{
    return TranscriptionError(error, error.userMessage());
}

// Builds a transport failure whose second member is empty and whose message is the kind's name.
TranscriptionError transport(HttpFailure::Kind kind)
{
    return TranscriptionError(HttpFailure{kind, {}}, HttpFailure::kindName(kind));
}

} // namespace

// Both row types must be declared metatypes before QTest::addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(CoolOff)
Q_DECLARE_METATYPE(std::shared_ptr<TranscriptionError>)

class InstantPolicyTest : public QObject {
    Q_OBJECT

private slots:
    void coolOff_data()
    {
        using Kind = QORCloudError::Kind;
        // The error travels through the row as a shared_ptr, which is the metatype declared above.
        // The lambda moves each built error into a fresh one.
        QTest::addColumn<std::shared_ptr<TranscriptionError>>("error");
        QTest::addColumn<CoolOff>("expected");
        const auto row = [](const char *name, TranscriptionError error, CoolOff expected) {
            QTest::newRow(name) << std::make_shared<TranscriptionError>(std::move(error)) << expected;
        };
        row("offline", transport(HttpFailure::Kind::hostNotFound), CoolOff::none);
        row("timed out", transport(HttpFailure::Kind::timedOut), CoolOff::none);
        row("connection lost", transport(HttpFailure::Kind::connection), CoolOff::none);
        row("implausibly short",
            TranscriptionError(QORCloudSegmentClient::SegmentError::implausiblyShort, QStringLiteral("short")),
            CoolOff::none);
        row("bad base URL", cloud(QORCloudError::of(Kind::badBaseURL)), CoolOff::none);
        row("missing token", cloud(QORCloudError::of(Kind::missingToken)), CoolOff::none);
        row("unauthorized", cloud(QORCloudError::of(Kind::unauthorized)), CoolOff::none);
        // Unknown statuses split two ways: 404 and 405 block until quit, while 500 and other
        // listed kinds wait five minutes.
        row("404", cloud(QORCloudError::unknown(404)), CoolOff::untilQuit);
        row("405", cloud(QORCloudError::unknown(405)), CoolOff::untilQuit);
        row("500", cloud(QORCloudError::unknown(500)), CoolOff::fiveMinutes);
        row("busy", cloud(QORCloudError::busy(30)), CoolOff::fiveMinutes);
        row("rate limited", cloud(QORCloudError::of(Kind::rateLimited)), CoolOff::fiveMinutes);
        row("audio too long", cloud(QORCloudError::of(Kind::audioTooLong)), CoolOff::fiveMinutes);
        row("not configured", cloud(QORCloudError::of(Kind::notConfigured)), CoolOff::fiveMinutes);
        row("decode", cloud(QORCloudError::of(Kind::decode)), CoolOff::fiveMinutes);
        // An error that is neither a cloud nor a transport type also falls to five minutes.
        row("another error type", TranscriptionError(JsonDecodingError{QStringLiteral("x")}, QStringLiteral("x")),
            CoolOff::fiveMinutes);
    }

    void coolOff()
    {
        QFETCH(std::shared_ptr<TranscriptionError>, error);
        QFETCH(CoolOff, expected);
        // A fixed UTC instant makes the five-minute deadline exact: 1,700,000,000 s gives
        // 1,700,000,300 s.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const std::optional<QDateTime> until = InstantPolicy::coolOffUntil(*error, now);
        switch (expected) {
        case CoolOff::none:
            QVERIFY(!until);
            break;
        case CoolOff::fiveMinutes:
            QCOMPARE(until, std::optional<QDateTime>(now.addSecs(300)));
            break;
        case CoolOff::untilQuit:
            QCOMPARE(until, std::optional<QDateTime>(InstantPolicy::distantFuture()));
            // Checks that the distant future really lies beyond any realistic session, more than a
            // thousand years after now.
            QVERIFY(*until > now.addYears(1000));
            break;
        }
    }
};

QTEST_GUILESS_MAIN(InstantPolicyTest)
#include "InstantPolicyTest.moc"
