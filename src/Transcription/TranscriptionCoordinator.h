#pragma once
// Turns one take into text, streaming first: opens the provider's live stream when the take
// starts, feeds it the PCM chunks while the user speaks, asks it for the final text at the end,
// and falls back to one batch transcription of the buffered WAV whenever the stream never came
// up, dropped before its final answer, or produced no text. One coordinator serves exactly one take.
//
// Threads: beginStreaming(), cancel() and the finishStreaming() call on the main thread;
// appendAudio() on the capture queue; the blocking connect and finish on the "stt.stream" queue.
// The lock is never held across start(), finish() or close() of a client.

#include "Support/SerialQueue.h"
#include "Transcription/BatchTranscribing.h"
#include "Transcription/RealtimeTranscribing.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace murvane {

class TranscriptionCoordinator final : public std::enable_shared_from_this<TranscriptionCoordinator> {
public:
    using RealtimeFactory = std::function<std::shared_ptr<RealtimeTranscribing>()>;
    using BatchFactory = std::function<std::shared_ptr<BatchTranscribing>()>;
    using PartialCallback = std::function<void(const QString &runningText)>;
    using BatchErrorCallback = std::function<void(const TranscriptionError &)>;
    // (trimmed text or empty, realtimeFailed); called exactly once per finishStreaming().
    using Completion = std::function<void(const QString &text, bool realtimeFailed)>;

    // Queued steps and client callbacks hold the coordinator weakly, so it lives in a shared_ptr.
    static std::shared_ptr<TranscriptionCoordinator> create(RealtimeFactory makeRealtime, BatchFactory makeBatch);
    ~TranscriptionCoordinator();
    TranscriptionCoordinator(const TranscriptionCoordinator &) = delete;
    TranscriptionCoordinator &operator=(const TranscriptionCoordinator &) = delete;

    // Runs on the live client's delivery thread with each running transcript.
    void setOnPartial(PartialCallback callback);
    // Runs on the batch client's completion thread, before the completion, when a batch fails.
    void setOnBatchError(BatchErrorCallback callback);

    // At most once, right after construction and before the first chunk.
    void beginStreaming();
    void appendAudio(const QByteArray &chunk);
    // Returns at once; the work runs on the stream queue after any connect step queued earlier.
    void finishStreaming(QByteArray bufferedWAV, Completion completion);
    // Safe at any time and more than once; a cancelled coordinator stays inert.
    void cancel();

private:
    enum class StreamState { idle, connecting, streaming, failed };

    TranscriptionCoordinator(RealtimeFactory makeRealtime, BatchFactory makeBatch);

    void connect(const std::shared_ptr<RealtimeTranscribing> &client);
    void finish(const QByteArray &wav, const Completion &completion);
    // `liveText`: what a dropped stream had shown; it stands when the upload hears no speech.
    void runBatch(const QByteArray &wav, bool realtimeFailed, const Completion &completion,
                  const QString &liveText = QString());
    PartialCallback partialCallback() const;
    BatchErrorCallback batchErrorCallback() const;

    const RealtimeFactory m_makeRealtime;
    const BatchFactory m_makeBatch;

    mutable std::mutex m_callbackMutex;
    PartialCallback m_onPartial;
    BatchErrorCallback m_onBatchError;

    // Guards the four fields below.
    std::mutex m_lock;
    std::shared_ptr<RealtimeTranscribing> m_activeRealtime;
    bool m_isCancelled = false;
    StreamState m_streamState = StreamState::idle;
    QList<QByteArray> m_pendingChunks;

    std::unique_ptr<SerialQueue> m_streamQueue;
};

} // namespace murvane
