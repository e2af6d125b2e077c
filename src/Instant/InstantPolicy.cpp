/*
 * Maps an upload error to the time when the instant path may be used again: no cool-off for some
 * error kinds, the distant future for a missing endpoint, and otherwise a fixed span from now.
 */
#include "Instant/InstantPolicy.h"

#include "Network/HttpFailure.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Providers/Cloud/QORCloudSegmentClient.h"

namespace murvane::InstantPolicy {

namespace {

// Five minutes, added to now: an error at 12:00:00 keeps the path off until 12:05:00.
constexpr qint64 coolOffSeconds = 300;

} // namespace

std::optional<QDateTime> coolOffUntil(const TranscriptionError &error, const QDateTime &now)
{
    if (const auto *failure = error.as<HttpFailure>(); failure && failure->isUrlLoading())
        return std::nullopt;
    if (error.as<QORCloudSegmentClient::SegmentError>())
        return std::nullopt;
    if (const auto *cloud = error.as<QORCloudError>()) {
        using Kind = QORCloudError::Kind;
        switch (cloud->kind) {
        case Kind::badBaseURL:
        case Kind::missingToken:
        case Kind::unauthorized:
            return std::nullopt;
        case Kind::unknown:
            // Only an unknown kind with status 404 or 405 counts as a missing endpoint; other
            // unknown statuses fall through to the five-minute cool-off.
            if (cloud->status == 404 || cloud->status == 405)
                return distantFuture();
            break;
        default:
            break;
        }
    }
    return now.addSecs(coolOffSeconds);
}

QDateTime distantFuture()
{
    // Given in UTC, so comparisons against it do not depend on the local time zone.
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace murvane::InstantPolicy
