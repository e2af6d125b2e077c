/*
 * Cuts a take into slices at pauses as PCM arrives and uploads each slice with no more than
 * maxInFlight transcriptions running at a time. It screens each result and keeps the texts by
 * index in a SegmentAssembler. ingest() works under m_lock and hands each cut to the serial queue;
 * launchUploads, handleResult, chooseAfterRetry and finishSegment run only on that queue.
 * finishSegment feeds the leading unbroken run of texts to the incremental cleaner through
 * pumpFinalized. stop() takes the uncut tail under the lock and passes it to a detached thread,
 * which queues startDrain and waits on a Once for the drain or the time-out before it joins and
 * cleans.
 */
#include "Instant/InstantPipelineSession.h"

#include "Audio/AudioFormat.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Transcription/SegmentSanity.h"

#include <QTextBoundaryFinder>

#include <condition_variable>
#include <thread>

namespace murvane {

namespace {

constexpr float voiceLevel = 0.012f;       // a peak at or above it held real voice
constexpr float tailSilenceLevel = 0.006f; // a quieter tail is not uploaded
// How many trailing grapheme clusters of the finalized text go into an upload's prompt.
constexpr qsizetype promptCharacters = 200;

using Outcome = Result<QString, TranscriptionError>;

// Counts grapheme clusters, so a base letter with its combining marks counts once; every length
// check and log line in this file uses this count.
qsizetype characterCount(const QString &text)
{
    return UnicodeText::graphemeCount(text);
}

// Text a quiet clip may plausibly hold: 30 characters a second plus 15.
double quietAllowance(double clipSeconds)
{
    // Example: a 2.0 s clip allows 75 characters and a 0.5 s clip allows 30.
    return 30.0 * clipSeconds + 15.0;
}

// Steps back `count` grapheme boundaries from the end. If the text starts sooner
// (toPreviousBoundary returns 0 or -1), the whole text is returned. Example: "abcdef" with count 2
// stops at position 4 and returns "ef".
QString lastCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    for (qsizetype i = 0; i < count; ++i) {
        if (graphemes.toPreviousBoundary() <= 0)
            return text;
    }
    return text.sliced(graphemes.position());
}

// Formatting helpers for log lines: seconds with one decimal, RMS levels with four, and booleans
// as true/false.
QString seconds(double value)
{
    return QString::number(value, 'f', 1);
}

QString level(float value)
{
    return QString::number(double(value), 'f', 4);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Every message in this file goes to the category returned by Log::stt().
const CategoryLog &log()
{
    return Log::stt();
}

} // namespace

// The stop wait: the first of "drained" and "deadline" decides, the later one is ignored.
struct InstantPipelineSession::Once {
    std::mutex mutex;
    std::condition_variable fired;
    // Set by whichever of drain() and a timed-out wait() comes first; after that drain() does
    // nothing.
    bool hasFired = false;
    // Set only by a drain() that won, so wait() can tell the drain apart from the deadline.
    bool drained = false;

    void drain()
    {
        {
            std::lock_guard lock(mutex);
            if (hasFired)
                return;
            hasFired = true;
            drained = true;
        }
        // Notifies after releasing the mutex, so the woken waiter can take it at once.
        fired.notify_all();
    }

    // True when drained before the deadline.
    bool wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a drain that fired before the wait began, and spurious
        // wake-ups.
        if (!fired.wait_for(lock, timeout, [this] { return hasFired; }))
            hasFired = true; // the deadline won; a later drain changes nothing
        // When the deadline set hasFired, drained stays false, because drain() returns early once
        // hasFired is set.
        return drained;
    }
};

std::shared_ptr<InstantPipelineSession> InstantPipelineSession::create(BatchFactory makeBatch,
                                                                       std::shared_ptr<TextCleaning> cleaner,
                                                                       LanguageMode mode, Transform transform,
                                                                       PauseSegmenter::Config config,
                                                                       bool cleanIncrementally, CleanerStyle style,
                                                                       std::chrono::milliseconds stopTimeout)
{
    // Built with new because the constructor is private. The session must live in a shared_ptr,
    // since ingest, stop and the upload callbacks rely on weak_from_this and shared_from_this.
    return std::shared_ptr<InstantPipelineSession>(new InstantPipelineSession(
        std::move(makeBatch), std::move(cleaner), mode, std::move(transform), config, cleanIncrementally, style,
        stopTimeout));
}

// The cleaner, language mode, style and incremental flag go to the IncrementalCleaner, and the
// pause config goes to the segmenter. The session owns the serial queue it creates here.
InstantPipelineSession::InstantPipelineSession(BatchFactory makeBatch, std::shared_ptr<TextCleaning> cleaner,
                                               LanguageMode mode, Transform transform, PauseSegmenter::Config config,
                                               bool cleanIncrementally, CleanerStyle style,
                                               std::chrono::milliseconds stopTimeout)
    : m_makeBatch(std::move(makeBatch))
    , m_transform(std::move(transform))
    , m_incremental(std::move(cleaner), mode, style, cleanIncrementally)
    , m_stopTimeout(stopTimeout)
    , m_segmenter(config)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.orlwen.Trellisan.instant")))
{
}

InstantPipelineSession::~InstantPipelineSession()
{
    // The last owner can be a step running on the session queue; a queue cannot join its own
    // thread, so another thread stops it once that step has returned.
    if (m_queue && m_queue->isCurrent())
        std::thread([queue = std::move(m_queue)]() mutable { queue.reset(); }).detach();
    // If the queue was moved into the thread above, m_queue is already empty and this reset does
    // nothing.
    m_queue.reset(); // what is still queued finds the session gone
}

// Counts each chunk's byte size and RMS in the segmenter while holding m_lock, so chunks are
// counted in capture order. A cut gives byte offsets into m_pcm, which holds the whole take so
// far.
void InstantPipelineSession::ingest(const QByteArray &chunk)
{
    const float rms = PauseSegmenter::rms(chunk); // outside the lock: it reads every sample
    std::lock_guard lock(m_lock);
    // After stop() the tail has already been taken from m_pcm, so a later chunk would fall outside
    // it; after cancel() nothing more is uploaded.
    if (m_cancelled || m_stopped)
        return;
    m_pcm.append(chunk);
    const std::optional<PauseSegmenter::Segment> cut = m_segmenter.ingest(chunk.size(), rms);
    if (!cut)
        return;
    // Example: a cut from byte 32000 to 96000 copies 64000 bytes (two seconds of 16 kHz s16 mono)
    // and moves m_segmentStart to 96000, where stop() will take the tail from.
    QByteArray slice = m_pcm.sliced(cut->startByte, cut->endByte - cut->startByte);
    m_segmentStart = cut->endByte;
    // Queued under the lock: a stop() that takes the tail after this cut queues its drain after
    // this slice, so the slice is neither lost nor uploaded after the tail.
    m_queue->async([weakSelf = weak_from_this(), slice = std::move(slice)] {
        // If the session is gone by the time the queue runs this step, the slice is dropped.
        if (const auto self = weakSelf.lock()) {
            self->m_pendingSlices.append(slice);
            self->launchUploads();
        }
    });
}

// Starts uploads from the pending list until maxInFlight are running. The rest wait, and
// finishSegment calls this again whenever an upload ends. Each slice takes the next index at
// launch, so indexes follow queue order.
void InstantPipelineSession::launchUploads()
{
    // After cancel(), queued slices are dropped and no upload starts.
    if (isCancelled()) {
        m_pendingSlices.clear();
        return;
    }
    while (m_inFlight < maxInFlight && !m_pendingSlices.isEmpty()) {
        const QByteArray slice = m_pendingSlices.takeFirst();
        const int index = m_assembler.registered++;
        ++m_pendingSTT;
        ++m_inFlight;

        // Only text before the first unfinished segment counts here, so while uploads are in
        // flight the prompt can lag several segments behind.
        const QString recent = lastCharacters(m_assembler.finalizedText(0), promptCharacters);
        std::optional<QString> prompt;
        // An empty text is never sent as a prompt, and neither is one that isRepetitionLoop flags.
        if (!recent.isEmpty() && !SegmentSanity::isRepetitionLoop(recent))
            prompt = recent;

        const QByteArray wav = AudioFormat::wavFile(slice);
        // Peak and duration come from the raw slice and travel through the callbacks for the
        // screening in handleResult.
        const float peak = PauseSegmenter::maxWindowRMS(slice);
        const double clip = AudioFormat::seconds(slice.size());
        log().notice(QStringLiteral("[instant] segment %1 → STT wavBytes=%2 promptChars=%3 inFlight=%4")
                         .arg(index)
                         .arg(wav.size())
                         .arg(characterCount(recent))
                         .arg(m_inFlight));

        // The prompt goes to the factory rather than to transcribe, so each upload needs its own
        // client.
        const std::shared_ptr<BatchTranscribing> client = m_makeBatch(prompt);
        // The callback may run on any thread, so it only hops back to the session queue, where all
        // bookkeeping happens. Through the weak pointer, a result for a destroyed session is
        // dropped.
        client->transcribe(wav, [weakSelf = weak_from_this(), index, clip, peak, prompt, wav](Outcome outcome) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // The strong pointer captured here keeps the session alive until handleResult has run.
            self->m_queue->async([self, index, clip, peak, prompt, wav, outcome = std::move(outcome)] {
                self->handleResult(index, clip, peak, prompt, wav, outcome);
            });
        });
    }
}

// Screens a successful transcript before its segment is finished; a failure goes straight to
// finishSegment. A quiet clip whose text exceeds quietAllowance gets an empty text instead. A
// voiced clip that had a prompt is retried without one when its text is too short, loops or
// exceeds the allowance. Until the retry's result reaches chooseAfterRetry, the segment stays
// counted in m_pendingSTT and m_inFlight.
void InstantPipelineSession::handleResult(int index, double clipSeconds, float peakRMS,
                                          const std::optional<QString> &prompt, const QByteArray &wav,
                                          Result<QString, TranscriptionError> result)
{
    if (!result) {
        finishSegment(index, result, peakRMS);
        return;
    }
    const QString &text = result.value();
    const qsizetype count = characterCount(text);
    const double allowance = quietAllowance(clipSeconds);

    // Example: a 1.0 s clip with peak 0.008 allows 45 characters, so a 60-character text is
    // dropped, while a 40-character text goes on to finishSegment.
    if (peakRMS < voiceLevel && double(count) > allowance) {
        log().notice(QStringLiteral("[instant] segment %1 dropped fabricated continuation len=%2 for %3s quiet clip peakRMS=%4")
                         .arg(index)
                         .arg(count)
                         .arg(seconds(clipSeconds), level(peakRMS)));
        finishSegment(index, QString(), peakRMS);
        return;
    }

    if (prompt && peakRMS >= voiceLevel) {
        const bool loop = SegmentSanity::isRepetitionLoop(text);
        // Example: a 3.0 s voiced clip whose trimmed text has fewer than 6 characters counts as
        // too short; a clip under 2 s never does.
        const bool tooShort = clipSeconds >= 2.0
            && double(characterCount(UnicodeText::trimmed(text))) < 2.0 * clipSeconds;
        // After cancel() there is no retry, and the first text is finished as it is.
        if ((tooShort || loop || double(count) > allowance) && !isCancelled()) {
            log().notice(QStringLiteral("[instant] segment %1 suspicious: len=%2 loop=%3 for %4s voiced clip → promptless retry")
                             .arg(index)
                             .arg(count)
                             .arg(yesNo(loop), seconds(clipSeconds)));
            // Holds the session: a segment once handled here is seen through to its end.
            m_makeBatch(std::nullopt)->transcribe(wav, [self = shared_from_this(), index, clipSeconds, peakRMS,
                                                        first = text](Outcome retry) {
                self->m_queue->async([self, index, clipSeconds, peakRMS, first, retry = std::move(retry)] {
                    self->chooseAfterRetry(index, clipSeconds, peakRMS, first, retry);
                });
            });
            // chooseAfterRetry finishes this segment later, so nothing is counted down here.
            return;
        }
    }
    finishSegment(index, result, peakRMS);
}

// Keeps the first text when the retry failed, loops or exceeds the allowance. Otherwise the first
// text wins only if it neither loops nor exceeds the allowance and is at least as long as the
// retry. Example: a 3.0 s clip allows 105 characters; with a 4-character first text and a
// 40-character retry, the retry wins. Either way the segment finishes as a success.
void InstantPipelineSession::chooseAfterRetry(int index, double clipSeconds, float peakRMS, const QString &first,
                                              const Result<QString, TranscriptionError> &retry)
{
    const double allowance = quietAllowance(clipSeconds);
    const auto keepFirst = [&] {
        if (!retry)
            return true;
        const QString &second = retry.value();
        const qsizetype secondCount = characterCount(second);
        if (SegmentSanity::isRepetitionLoop(second) || double(secondCount) > allowance)
            return true;
        const qsizetype firstCount = characterCount(first);
        return !SegmentSanity::isRepetitionLoop(first) && double(firstCount) <= allowance && firstCount >= secondCount;
    };
    finishSegment(index, keepFirst() ? first : retry.value(), peakRMS);
}

// Counts the segment down and records its text, its empty drop or its failure under its index.
// pumpFinalized then submits newly unbroken text, launchUploads fills the freed slot, and the
// drain waiter fires once nothing is pending or queued.
void InstantPipelineSession::finishSegment(int index, const Result<QString, TranscriptionError> &result, float peakRMS)
{
    --m_pendingSTT;
    --m_inFlight;
    if (result) {
        QString text = result.value();
        // A looping text is collapsed, not dropped, so the segment still contributes text.
        if (SegmentSanity::isRepetitionLoop(text)) {
            const QString collapsed = SegmentSanity::collapseRepetitionLoops(text);
            log().notice(QStringLiteral("[instant] segment %1 repetition loop collapsed %2→%3 chars")
                             .arg(index)
                             .arg(characterCount(text))
                             .arg(characterCount(collapsed)));
            text = collapsed;
        }
        const QString normalized = SegmentSanity::normalize(text);
        // Only quiet clips are checked against the known silence phrases; the same phrase on a
        // voiced clip is kept.
        if (peakRMS < voiceLevel && !normalized.isEmpty() && SegmentSanity::hallucinations().contains(normalized)) {
            log().notice(QStringLiteral("[instant] segment %1 dropped silence hallucination len=%2 peakRMS=%3")
                             .arg(index)
                             .arg(characterCount(text))
                             .arg(level(peakRMS)));
            // An empty text still fills the index, so contiguousCount moves past it while
            // finalizedText skips it.
            m_assembler.texts.insert(index, QString());
        } else {
            log().notice(QStringLiteral("[instant] segment %1 done len=%2").arg(index).arg(characterCount(text)));
            m_assembler.texts.insert(index, UnicodeText::trimmed(text));
        }
    } else {
        log().notice(QStringLiteral("[instant] segment %1 FAILED: %2").arg(index).arg(result.error().localizedDescription()));
        // A failed index never gets a text, so contiguousCount stops there and stop() falls back.
        m_assembler.failedIndexes.insert(index);
    }

    pumpFinalized();
    launchUploads();
    if (m_pendingSTT == 0 && m_pendingSlices.isEmpty() && m_drainWaiter) {
        // Cleared before the call, so the waiter runs once even if the work it triggers reaches
        // this point again.
        const std::function<void()> waiter = std::exchange(m_drainWaiter, nullptr);
        waiter();
    }
}

// Submits only text not yet submitted, from m_submittedCount up to the unbroken end. Example: with
// 0–2 already submitted, 3 and 4 finished and 5 pending, the texts of 3 and 4 are joined,
// transformed and submitted, and m_submittedCount becomes 5.
void InstantPipelineSession::pumpFinalized()
{
    if (isCancelled())
        return;
    const int end = m_assembler.contiguousCount();
    if (m_submittedCount >= end)
        return;
    const QString span = m_assembler.finalizedText(m_submittedCount);
    // Advanced even when the span is empty, so dropped segments are not looked at again.
    m_submittedCount = end;
    if (!span.isEmpty())
        m_incremental.submit(transformed(span));
}

// Runs on the queue after every slice that ingest() queued before stop() took the tail, so the
// tail is appended last and gets the highest index. It fires the Once at once when nothing is
// pending; otherwise finishSegment or cancel() fires it through m_drainWaiter.
void InstantPipelineSession::startDrain(const QByteArray &tail, const std::shared_ptr<Once> &done)
{
    if (isCancelled()) {
        done->drain();
        return;
    }
    if (!tail.isEmpty())
        m_pendingSlices.append(tail);
    launchUploads();
    if (m_pendingSTT == 0 && m_pendingSlices.isEmpty())
        done->drain();
    else
        m_drainWaiter = [done] { done->drain(); };
}

void InstantPipelineSession::stop(StopCompletion done)
{
    QByteArray tail;
    bool cancelled = false;
    {
        std::lock_guard lock(m_lock);
        // Set under the lock that ingest() uses, so no chunk is added after the tail is cut.
        m_stopped = true;
        cancelled = m_cancelled;
        // There is no tail after cancel, nor when the last cut ended at the end of the take.
        if (!cancelled && m_pcm.size() > m_segmentStart)
            tail = m_pcm.sliced(m_segmentStart);
    }
    // The wait for the uploads and the clean-up run on a thread of their own, never the caller's;
    // the thread keeps the session alive until `done` has run.
    std::thread([self = shared_from_this(), tail = std::move(tail), cancelled, done = std::move(done)]() mutable {
        // A session that was cancelled before stop() hands over nothing and does not wait.
        done(cancelled ? std::nullopt : self->finishStop(std::move(tail)));
    }).detach();
}

std::optional<InstantPipelineSession::Output> InstantPipelineSession::finishStop(QByteArray tail)
{
    if (!tail.isEmpty()) {
        // A tail whose loudest window stays below tailSilenceLevel is not uploaded. An empty tail
        // still runs the drain, so in-flight uploads are awaited.
        const float peak = PauseSegmenter::maxWindowRMS(tail);
        const bool upload = peak >= tailSilenceLevel;
        log().notice(QStringLiteral("[instant] tail bytes=%1 peakRMS=%2 → %3")
                         .arg(tail.size())
                         .arg(level(peak), upload ? QStringLiteral("upload") : QStringLiteral("skip (flat silence)")));
        if (!upload)
            tail.clear();
    }

    const auto drain = std::make_shared<Once>();
    // Queued behind the slices from ingest(), so the drain sees them as pending. If the session is
    // already gone, the Once is still fired.
    m_queue->async([weakSelf = weak_from_this(), tail, drain] {
        if (const auto self = weakSelf.lock())
            self->startDrain(tail, drain);
        else
            drain->drain();
    });
    // Blocks only this stop thread, and for at most m_stopTimeout.
    const bool drained = drain->wait(m_stopTimeout);
    // A cancel that comes after the drain also falls back, since pumpFinalized stopped submitting
    // once the flag was set.
    if (!drained || isCancelled()) {
        log().notice(QStringLiteral("[instant] stop: %1 → fallback")
                         .arg(drained ? QStringLiteral("cancelled") : QStringLiteral("timeout")));
        return std::nullopt;
    }

    std::optional<QString> rawText;
    // Read through sync on the queue, because m_assembler is touched only there.
    m_queue->sync([this, &rawText] {
        // The whole text is taken only when no segment failed and every registered index has a
        // text.
        if (m_assembler.failedIndexes.isEmpty() && m_assembler.contiguousCount() == m_assembler.registered)
            rawText = m_assembler.finalizedText(0);
    });
    if (!rawText) {
        log().notice(QStringLiteral("[instant] stop: segment failure/gap → fallback"));
        return std::nullopt;
    }
    // When every segment was empty or dropped, the result is an empty Output rather than a
    // fallback.
    if (rawText->isEmpty())
        return Output{};

    // Every upload has finished and no chunk is taken any more: nothing submits concurrently.
    const QString finalText = transformed(m_incremental.finish());
    log().notice(QStringLiteral("[instant] stop: final len=%1 raw len=%2")
                     .arg(characterCount(finalText))
                     .arg(characterCount(*rawText)));
    return Output{finalText, *rawText};
}

// Sets the flag under the lock so ingest(), stop() and isCancelled() see it. Then, on the queue,
// it drops queued slices and fires a waiting drain, which makes a stop hand over nothing. Uploads
// already in flight still finish, but their text is no longer submitted and no new upload starts.
void InstantPipelineSession::cancel()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_queue->async([weakSelf = weak_from_this()] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->m_pendingSlices.clear();
        if (self->m_drainWaiter)
            std::exchange(self->m_drainWaiter, nullptr)();
    });
}

bool InstantPipelineSession::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

QString InstantPipelineSession::transformed(const QString &text) const
{
    // Without a transform the text passes through unchanged.
    return m_transform ? m_transform(text) : text;
}

} // namespace murvane
