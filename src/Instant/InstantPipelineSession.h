#pragma once
// Transcribes an instant take while it is still being recorded: chunks go in as they are
// captured, the pause segmenter cuts the take, each piece is uploaded at once (at most four at a
// time) with the tail of the text so far as its prompt, suspicious texts are screened, and the
// texts are joined in order and cleaned once when the take stops. stop() hands over the cleaned
// and raw text, or nothing: then the caller transcribes the whole take instead.
//
// Threads: ingest() on the capture queue; stop() and cancel() from anywhere, returning at once.
// Segment bookkeeping runs on the session's serial queue; the lock guards only the PCM,
// the segmenter and the two flags.

#include "Cleanup/CleanerStyle.h"
#include "Settings/LanguageMode.h"
#include "Instant/IncrementalCleaner.h"
#include "Instant/SegmentAssembler.h"
#include "Support/SerialQueue.h"
#include "Transcription/BatchTranscribing.h"
#include "Transcription/PauseSegmenter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class InstantPipelineSession final : public std::enable_shared_from_this<InstantPipelineSession> {
public:
    struct Output {
        QString finalText; // cleaned, then transformed
        QString rawText;   // the joined segment transcripts

        bool operator==(const Output &) const = default;
    };

    // One upload client per segment upload; no prompt means no context text.
    using BatchFactory = std::function<std::shared_ptr<BatchTranscribing>(const std::optional<QString> &prompt)>;
    using Transform = std::function<QString(const QString &)>;

    static constexpr std::chrono::milliseconds defaultStopTimeout{20'000};
    static constexpr int maxInFlight = 4;

    static std::shared_ptr<InstantPipelineSession> create(BatchFactory makeBatch, std::shared_ptr<TextCleaning> cleaner,
                                                          LanguageMode mode, Transform transform,
                                                          PauseSegmenter::Config config, bool cleanIncrementally,
                                                          CleanerStyle style,
                                                          std::chrono::milliseconds stopTimeout = defaultStopTimeout);
    ~InstantPipelineSession();
    InstantPipelineSession(const InstantPipelineSession &) = delete;
    InstantPipelineSession &operator=(const InstantPipelineSession &) = delete;

    // 16 kHz mono s16 PCM, in capture order; returns at once. Ignored after stop() or cancel().
    void ingest(const QByteArray &chunk);
    // Once, when the take ends; returns at once. Uploads the tail, waits at most the stop time-out
    // for every upload, then cleans. `done` runs once, on a thread of its own, with the output or
    // nothing (fall back to a whole-take transcription).
    using StopCompletion = std::function<void(std::optional<Output>)>;
    void stop(StopCompletion done);
    // Safe more than once and after stop(); ends a stop's wait, which then hands over nothing.
    void cancel();

private:
    struct Once;

    InstantPipelineSession(BatchFactory makeBatch, std::shared_ptr<TextCleaning> cleaner, LanguageMode mode,
                           Transform transform, PauseSegmenter::Config config, bool cleanIncrementally,
                           CleanerStyle style, std::chrono::milliseconds stopTimeout);

    // Session queue only.
    void launchUploads();
    void handleResult(int index, double clipSeconds, float peakRMS, const std::optional<QString> &prompt,
                      const QByteArray &wav, Result<QString, TranscriptionError> result);
    void chooseAfterRetry(int index, double clipSeconds, float peakRMS, const QString &first,
                          const Result<QString, TranscriptionError> &retry);
    void finishSegment(int index, const Result<QString, TranscriptionError> &result, float peakRMS);
    void pumpFinalized();
    void startDrain(const QByteArray &tail, const std::shared_ptr<Once> &done);
    // The stop thread's part: the tail, the wait, the clean-up.
    std::optional<Output> finishStop(QByteArray tail);

    bool isCancelled() const;
    QString transformed(const QString &text) const;

    const BatchFactory m_makeBatch;
    const Transform m_transform;
    IncrementalCleaner m_incremental;
    const std::chrono::milliseconds m_stopTimeout;

    // Guarded by m_lock.
    mutable std::mutex m_lock;
    QByteArray m_pcm;
    PauseSegmenter m_segmenter;
    qint64 m_segmentStart = 0; // where the uncut rest of the take begins
    bool m_cancelled = false;
    bool m_stopped = false;

    // Session queue only.
    SegmentAssembler m_assembler;
    int m_pendingSTT = 0; // registered, not finished (a promptless retry is part of its segment)
    int m_submittedCount = 0;
    std::function<void()> m_drainWaiter;
    QList<QByteArray> m_pendingSlices;
    int m_inFlight = 0;

    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace murvane
