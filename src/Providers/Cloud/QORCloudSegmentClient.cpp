/*
 * Uploads one pause-split segment of a take to v1/segment on a thread pool of its own, and checks
 * that the transcript is long enough for its audio. transcribe first asks the shared SegmentLane
 * to admit the segment. A refusal fails at once with the lane's error, and every failed upload
 * calls trip on the lane. Upload holds everything a request needs and is immutable and shared, so
 * a queued task keeps it alive after the client is gone. run allows one retry after a URL-loading
 * failure and one token refresh after a 401.
 */
#include "Providers/Cloud/QORCloudSegmentClient.h"

#include "Audio/AudioFormat.h"
#include "Network/MultipartBody.h"
#include "Providers/Cloud/QORCloudInstantWire.h"
#include "Providers/Cloud/QORCloudModels.h"
#include "Support/UnicodeText.h"
#include "Transcription/BatchCompletion.h"
#include "Transcription/PauseSegmenter.h"
#include "Transcription/SegmentLane.h"

#include <QThreadPool>

#include <thread>

namespace murvane {

namespace {

// Thresholds of sanityChecked. A segment whose loudest window reaches 0.012 RMS and that lasts at
// least 2 s must yield at least 2 graphemes per second.
constexpr float voiceLevel = 0.012f;
constexpr double minCheckedSeconds = 2.0;
constexpr double minCharactersPerSecond = 2.0;

using Outcome = Result<QString, TranscriptionError>;

TranscriptionError wrapped(const QORCloudError &error)
{
    return TranscriptionError(error, error.userMessage());
}

// Segment uploads block their thread for up to a send time-out each, and a take keeps several in
// flight: they get threads of their own instead of waiting behind other work in the global pool.
QThreadPool &uploadPool()
{
    // Made once on first use and never deleted. It allows 16 threads at a time, and any further
    // upload waits in this pool's queue.
    static auto *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(16);
        return created;
    }();
    return *pool;
}

} // namespace

// The settings and callbacks of every upload this client makes, shared by const pointer with each
// worker task.
struct QORCloudSegmentClient::Upload {
    std::shared_ptr<SegmentLane> lane;
    QString baseURL;
    std::optional<QString> language;
    std::optional<QString> prompt;
    QORCloudTransport::TokenProvider tokenProvider;
    QORCloudTransport::TokenRefresh refreshToken;
    QORCloudTransport::Send send;
    Timing timing;
    Sleep sleep;

    Outcome run(const QByteArray &wav) const;
    HttpRequest makeRequest(const QUrl &url, const QByteArray &wav, const QString &token) const;
    static Outcome sanityChecked(const QByteArray &data, const QByteArray &wav);
};

QORCloudSegmentClient::QORCloudSegmentClient(std::shared_ptr<SegmentLane> lane, QString baseURL,
                                             std::optional<QString> language, std::optional<QString> prompt,
                                             QORCloudTransport::TokenProvider tokenProvider,
                                             QORCloudTransport::TokenRefresh refreshToken,
                                             QORCloudTransport::Send send, Timing timing, Sleep sleep)
    : m_upload(std::make_shared<const Upload>(Upload{std::move(lane), std::move(baseURL), std::move(language),
                                                     std::move(prompt), std::move(tokenProvider),
                                                     std::move(refreshToken), std::move(send), timing,
                                                     std::move(sleep)}))
{
}

// Blocks the calling worker thread. Another Sleep can be passed to the constructor instead.
QORCloudSegmentClient::Sleep QORCloudSegmentClient::defaultSleep()
{
    return [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
}

QString QORCloudSegmentClient::describe(SegmentError error)
{
    switch (error) {
    case SegmentError::implausiblyShort:
        return QStringLiteral("The segment's transcript is implausibly short for its audio.");
    }
    return {};
}

QString QORCloudSegmentClient::uploadTarget() const
{
    return QStringLiteral("qor cloud POST ") + QORCloudModels::servicePath(m_upload->baseURL, QStringLiteral("segment"));
}

void QORCloudSegmentClient::transcribe(const QByteArray &wav, Completion completion)
{
    // The same completion answers either the immediate refusal or, copied into the task, the
    // upload's outcome.
    const BatchCompletion done(std::move(completion));
    if (std::optional<TranscriptionError> tripped = m_upload->lane->admit()) {
        done.deliver(Failure{std::move(*tripped)});
        return;
    }
    // wav is captured by value, so the task keeps its bytes after the caller's buffer goes.
    uploadPool().start([upload = m_upload, wav, done] {
        Outcome outcome = upload->run(wav);
        if (!outcome)
            upload->lane->trip(outcome.error());
        done.deliverFromWorker(std::move(outcome));
    });
}

Outcome QORCloudSegmentClient::Upload::run(const QByteArray &wav) const
{
    // Checked on the worker for each segment, so a refused address is logged once per segment.
    const Result<QUrl, QORCloudError> base = QORCloudModels::serviceBase(baseURL);
    if (!base)
        return Failure{wrapped(base.error())};
    const QUrl url = QORCloudModels::appendingPath(base.value(), {QStringLiteral("v1"), QStringLiteral("segment")});

    std::optional<QString> token = tokenProvider ? tokenProvider() : std::nullopt;
    // A missing provider, a provider returning nothing, and an empty token all fail as
    // missingToken without sending a request.
    if (!token || token->isEmpty())
        return Failure{wrapped(QORCloudError::of(QORCloudError::Kind::missingToken))};

    // Each flag allows one extra attempt, so a segment sends at most three requests. For example,
    // a URL-loading failure, then a 401, then the final reply.
    bool refreshed = false;
    bool retried = false;
    for (;;) {
        const HttpResult result = send(makeRequest(url, wav, *token));
        if (!result) {
            if (!retried && result.error().isUrlLoading()) {
                // The wait holds this pool thread for timing.retryDelay.
                sleep(timing.retryDelay);
                retried = true;
                continue;
            }
            return Failure{TranscriptionError::transport(result.error())};
        }

        const HttpResponse &response = result.value();
        if (response.isSuccess())
            return sanityChecked(response.body, wav);
        // A second 401, after a refresh, is decoded like any other failure.
        if (response.status == 401 && !refreshed) {
            std::optional<QString> fresh = refreshToken ? refreshToken() : std::nullopt;
            // When no fresh token can be had, the 401 reply's body is not decoded.
            if (!fresh || fresh->isEmpty())
                return Failure{wrapped(QORCloudError::of(QORCloudError::Kind::unauthorized))};
            refreshed = true;
            token = std::move(fresh);
            continue;
        }

        return Failure{wrapped(QORCloudModels::decodeError(response))};
    }
}

HttpRequest QORCloudSegmentClient::Upload::makeRequest(const QUrl &url, const QByteArray &wav,
                                                       const QString &token) const
{
    // A retry or a refresh rebuilds the whole body, and the Content-Type header is taken from the
    // same object, so header and boundary always match.
    MultipartBody body; // a new boundary for every send
    if (const auto wire = QORCloudModels::wireLanguage(language))
        body.addField(QStringLiteral("language"), *wire);
    body.addField(QStringLiteral("dictation_id"), QORCloudInstantWire::dictationIdString(lane->dictationID()));
    if (prompt) {
        // The prompt follows the notes rules: trimmed, cut to 1000 scalars, and left out when
        // blank.
        if (const auto wire = QORCloudModels::wireNotes(*prompt))
            body.addField(QStringLiteral("prompt"), *wire);
    }
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = timing.sendTimeout;
    request.headers = {
        {"Authorization", "Bearer " + token.toUtf8()},
        {"Content-Type", body.contentTypeHeader()},
    };
    request.body = body.data();
    return request;
}

Outcome QORCloudSegmentClient::Upload::sanityChecked(const QByteArray &data, const QByteArray &wav)
{
    Result<QString, QORCloudError> transcript = QORCloudModels::decodeTranscript(data);
    if (!transcript)
        return Failure{wrapped(transcript.error())};

    // Level and length are measured on the bytes after the WAV header. A wav no longer than the
    // header gives an empty view.
    const QByteArrayView pcm = wav.size() > AudioFormat::headerSize
        ? QByteArrayView(wav).sliced(AudioFormat::headerSize)
        : QByteArrayView();
    const float peak = PauseSegmenter::maxWindowRMS(pcm);
    const double seconds = AudioFormat::seconds(pcm.size());
    const qsizetype characters = UnicodeText::graphemeCount(UnicodeText::trimmed(transcript.value()));
    // A loud 5 s segment needs at least 10 graphemes, so 9 fails as implausiblyShort. Quiet audio
    // and segments under 2 s are never checked.
    if (peak >= voiceLevel && seconds >= minCheckedSeconds && double(characters) < minCharactersPerSecond * seconds) {
        const SegmentError error = SegmentError::implausiblyShort;
        return Failure{TranscriptionError(error, describe(error))};
    }
    return std::move(transcript).value();
}

} // namespace murvane
