/*
 * Builds one take's instant session for the cloud path from a request: a text cleaner set up from
 * the request's settings, a maker that builds a new segment client for each prompt, and the fixed
 * pause-segmenter settings. The cleaner and every client use the request's send function and token
 * provider, and nothing runs until the session is started.
 */
#include "Instant/CloudInstantFactory.h"

#include "Transcription/SegmentLane.h"

namespace murvane::CloudInstantFactory {

PauseSegmenter::Config segmenterConfig()
{
    PauseSegmenter::Config config;
    config.silenceRMS = 0.012f;
    config.minSilenceSeconds = 0.7;
    config.minSegmentSeconds = 5.0;
    config.maxSegmentSeconds = 20.0;
    return config;
}

std::shared_ptr<InstantPipelineSession> makeSession(Request request, const Timing &timing)
{
    QORCloudTextCleaner::Settings settings;
    settings.level = request.level;
    settings.vocabulary = request.vocabulary;
    settings.language = request.language;
    // The cleaner's requests carry the dictation ID of the take's lane.
    settings.dictationID = request.lane->dictationID();
    settings.baseURL = request.baseURL;
    settings.tone = request.tone;
    settings.notes = request.notes;
    // Only postProcess is moved out of the by-value request, because the lane, URL, language,
    // token functions and send are still read below by the lambda's captures.
    auto cleaner = std::make_shared<QORCloudTextCleaner>(std::move(settings), request.tokenProvider, request.send,
                                                         std::move(request.postProcess), timing.cleanTimeout);

    // Every segment gets its own client; all clients of a take share the lane and the callbacks.
    auto makeBatch = [lane = request.lane, baseURL = request.baseURL, language = request.language,
                      tokenProvider = request.tokenProvider, refreshToken = request.refreshToken,
                      send = request.send,
                      segmentTiming = timing.segment](const std::optional<QString> &prompt) {
        // The captures are taken by value, so the maker keeps the lane and callbacks alive for as
        // long as the session holds it.
        return std::make_shared<QORCloudSegmentClient>(lane, baseURL, language, prompt, tokenProvider, refreshToken,
                                                       send, segmentTiming);
    };

    // The text transform passes text through unchanged, and incremental cleaning is off.
    return InstantPipelineSession::create(std::move(makeBatch), std::move(cleaner), request.mode,
                                          [](const QString &text) { return text; }, segmenterConfig(),
                                          /*cleanIncrementally=*/false, request.style, timing.stopTimeout);
}

} // namespace murvane::CloudInstantFactory
