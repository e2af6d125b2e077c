#pragma once
// Assembles the instant session of one take with the maker's cloud: a segment client per upload,
// all sharing the take's lane, and the cloud text cleaner for the joined text, with the fixed
// tuning of this path. Nothing is started here.

#include "Cleanup/AppToneCategory.h"
#include "Cleanup/CleanerStyle.h"
#include "Settings/CleanupLevel.h"
#include "Settings/LanguageMode.h"
#include "Instant/InstantPipelineSession.h"
#include "Providers/Cloud/QORCloudSegmentClient.h"
#include "Providers/Cloud/QORCloudTextCleaner.h"
#include "Providers/Cloud/QORCloudTransport.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace murvane {

class SegmentLane;

namespace CloudInstantFactory {

struct Request {
    std::shared_ptr<SegmentLane> lane; // new for the take
    QString baseURL;                   // the raw setting
    std::optional<QString> language;   // none for automatic detection
    CleanupLevel level = CleanupLevel::light;
    QStringList vocabulary;
    CleanerStyle style = CleanerStyle::simple;
    LanguageMode mode = LanguageMode::autoEn;
    QORCloudTransport::TokenProvider tokenProvider;
    QORCloudTransport::TokenRefresh refreshToken;
    QORCloudTextCleaner::PostProcess postProcess; // applied to the final text
    AppToneCategory tone = AppToneCategory::general;
    QString notes;
    QORCloudTransport::Send send; // every request of the take goes through it
};

// The waits of this path; tests shorten them.
struct Timing {
    std::chrono::milliseconds stopTimeout = InstantPipelineSession::defaultStopTimeout;
    QORCloudSegmentClient::Timing segment;
    std::chrono::milliseconds cleanTimeout = QORCloudTextCleaner::defaultTimeout;
};

// The pause segmenter's settings of this path.
PauseSegmenter::Config segmenterConfig();

std::shared_ptr<InstantPipelineSession> makeSession(Request request, const Timing &timing = Timing{});

} // namespace CloudInstantFactory

} // namespace murvane
