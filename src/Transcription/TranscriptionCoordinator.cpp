/*
 * Runs one take's transcription. beginStreaming makes a live client and queues its connect on the
 * stream queue. appendAudio buffers chunks while connecting and forwards them once streaming.
 * finishStreaming queues finish, which returns the live text or falls back to a batch upload of
 * the whole recording. The active client, stream state, pending chunks and cancel flag are shared
 * across threads under m_lock, and the callbacks sit under a separate mutex. Queued steps hold the
 * coordinator weakly and do nothing, or complete empty, once it is gone. A cancel closes the
 * client and makes finish complete empty.
 */
#include "Transcription/TranscriptionCoordinator.h"

#include "Support/Log.h"
#include "Support/UnicodeText.h"

#include <thread>

namespace murvane {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// weak_from_this, used by the queued steps and callbacks, needs a shared_ptr owner, which create
// supplies.
std::shared_ptr<TranscriptionCoordinator> TranscriptionCoordinator::create(RealtimeFactory makeRealtime,
                                                                            BatchFactory makeBatch)
{
    return std::shared_ptr<TranscriptionCoordinator>(
        new TranscriptionCoordinator(std::move(makeRealtime), std::move(makeBatch)));
}

TranscriptionCoordinator::TranscriptionCoordinator(RealtimeFactory makeRealtime, BatchFactory makeBatch)
    : m_makeRealtime(std::move(makeRealtime))
    , m_makeBatch(std::move(makeBatch))
    , m_streamQueue(std::make_unique<SerialQueue>(QStringLiteral("stt.stream")))
{
}

TranscriptionCoordinator::~TranscriptionCoordinator()
{
    // The last owner can be a step running on the stream queue itself; a queue cannot join its
    // own thread, so another thread stops it once that step has returned.
    if (m_streamQueue && m_streamQueue->isCurrent())
        std::thread([queue = std::move(m_streamQueue)]() mutable { queue.reset(); }).detach();
    m_streamQueue.reset(); // runs what is queued: those steps find the coordinator gone
}

void TranscriptionCoordinator::setOnPartial(PartialCallback callback)
{
    std::lock_guard lock(m_callbackMutex);
    m_onPartial = std::move(callback);
}

void TranscriptionCoordinator::setOnBatchError(BatchErrorCallback callback)
{
    std::lock_guard lock(m_callbackMutex);
    m_onBatchError = std::move(callback);
}

TranscriptionCoordinator::PartialCallback TranscriptionCoordinator::partialCallback() const
{
    std::lock_guard lock(m_callbackMutex);
    return m_onPartial;
}

TranscriptionCoordinator::BatchErrorCallback TranscriptionCoordinator::batchErrorCallback() const
{
    std::lock_guard lock(m_callbackMutex);
    return m_onBatchError;
}

void TranscriptionCoordinator::beginStreaming()
{
    // With no live client the state stays idle, so finish goes straight to a batch upload with
    // realtimeFailed set.
    std::shared_ptr<RealtimeTranscribing> client = m_makeRealtime();
    if (!client)
        return;
    std::weak_ptr<TranscriptionCoordinator> weakSelf = weak_from_this();
    // The callback holds the coordinator weakly, so a late partial does not keep it alive and is
    // dropped once it is gone. The partial callback is fetched under its mutex on each call.
    client->setOnTextUpdate([weakSelf](const QString &text) {
        Log::stt().notice(QStringLiteral("realtime partial len=%1").arg(UnicodeText::graphemeCount(text)));
        if (auto self = weakSelf.lock()) {
            if (auto onPartial = self->partialCallback())
                onPartial(text);
        }
    });

    {
        std::lock_guard lock(m_lock);
        if (m_isCancelled)
            return; // dropped without being started or closed
        // The client and the connecting state are stored before the connect step is queued, so
        // audio that arrives right away is buffered instead of dropped.
        m_activeRealtime = client;
        m_streamState = StreamState::connecting;
    }

    // start() blocks, so it runs on the stream queue rather than on the caller's thread.
    m_streamQueue->async([weakSelf, client] {
        if (auto self = weakSelf.lock())
            self->connect(client);
    });
}

void TranscriptionCoordinator::connect(const std::shared_ptr<RealtimeTranscribing> &client)
{
    Log::stt().notice(QStringLiteral("realtime: connecting (streaming session)"));
    const Status<TranscriptionError> started = client->start();
    if (!started) {
        Log::stt().notice(QStringLiteral("realtime connect FAILED: %1 (will batch-fallback at stop)")
                              .arg(started.error().localizedDescription()));
        {
            std::lock_guard lock(m_lock);
            m_streamState = StreamState::failed;
            // The buffered chunks are no longer needed, because finish sees failed and uploads the
            // full recording.
            m_pendingChunks.clear();
        }
        client->close();
        return;
    }

    qsizetype flushed = 0;
    bool cancelled;
    {
        std::lock_guard lock(m_lock);
        // Taking the chunks and switching state in one locked step means each chunk from
        // appendAudio was either buffered before this point and is flushed here, or sees streaming
        // and is sent directly.
        const QList<QByteArray> chunks = std::exchange(m_pendingChunks, {});
        cancelled = m_isCancelled;
        // A cancel that arrived while start() was blocking is honoured here: nothing is flushed
        // and the client is closed below.
        m_streamState = cancelled ? StreamState::failed : StreamState::streaming;
        if (!cancelled) {
            // Sent before the lock is released, so no chunk appended after the switch overtakes
            // the queued ones (sendAudio does not block).
            for (const QByteArray &chunk : chunks)
                client->sendAudio(chunk);
            flushed = chunks.size();
        }
    }
    if (cancelled) {
        client->close();
        return;
    }
    Log::stt().notice(QStringLiteral("realtime: connected, flushed %1 buffered chunks").arg(flushed));
}

void TranscriptionCoordinator::appendAudio(const QByteArray &chunk)
{
    std::shared_ptr<RealtimeTranscribing> client;
    {
        std::lock_guard lock(m_lock);
        switch (m_streamState) {
        case StreamState::streaming:
            client = m_activeRealtime;
            break;
        case StreamState::connecting:
            // Chunks that arrive during the connect are kept in order for the flush in connect.
            m_pendingChunks.append(chunk);
            return;
        case StreamState::idle:
        case StreamState::failed:
            return; // the recorder keeps the whole take for the batch fallback
        }
    }
    if (client)
        client->sendAudio(chunk);
}

void TranscriptionCoordinator::finishStreaming(QByteArray bufferedWAV, Completion completion)
{
    std::weak_ptr<TranscriptionCoordinator> weakSelf = weak_from_this();
    // When the coordinator is already gone, the completion still runs with empty text and
    // realtimeFailed false, so the caller still gets an answer.
    m_streamQueue->async([weakSelf, wav = std::move(bufferedWAV), completion = std::move(completion)] {
        if (auto self = weakSelf.lock())
            self->finish(wav, completion);
        else
            completion(QString(), false);
    });
}

void TranscriptionCoordinator::finish(const QByteArray &wav, const Completion &completion)
{
    std::shared_ptr<RealtimeTranscribing> client;
    bool cancelled;
    StreamState state;
    {
        std::lock_guard lock(m_lock);
        client = m_activeRealtime;
        cancelled = m_isCancelled;
        state = m_streamState;
        // Going back to idle here makes appendAudio ignore chunks that arrive after the stop.
        m_streamState = StreamState::idle;
    }

    if (cancelled) {
        completion(QString(), false);
        return;
    }

    if (state != StreamState::streaming) {
        // Never streamed: not begun, still connecting, or the connect failed.
        {
            std::lock_guard lock(m_lock);
            m_activeRealtime.reset();
        }
        // realtimeFailed is true here, so a failed upload tells the caller that the live path gave
        // nothing either.
        runBatch(wav, true, completion);
        return;
    }

    if (!client) {
        runBatch(wav, false, completion);
        return;
    }

    // Blocks until the client's own limits run out; dropped() is read only afterwards, as the
    // interface requires.
    const QString text = UnicodeText::trimmed(client->finish());
    const bool dropped = client->dropped();
    // The client is closed and released before any batch runs, so it is not held through the
    // upload.
    client->close();
    {
        std::lock_guard lock(m_lock);
        m_activeRealtime.reset();
    }
    if (dropped) {
        // The live text may lack what was said after the drop: the recording has all of it, and
        // a failed upload is then the take's error, not a partial text passed off as success.
        Log::stt().notice(QStringLiteral("realtime: stream dropped (len=%1) → batch of the whole take")
                              .arg(UnicodeText::graphemeCount(text)));
        runBatch(wav, true, completion, text);
        return;
    }
    if (!text.isEmpty()) {
        Log::stt().notice(QStringLiteral("realtime FINAL len=%1").arg(UnicodeText::graphemeCount(text)));
        completion(text, false);
        return;
    }
    Log::stt().notice(QStringLiteral("realtime produced empty → batch fallback"));
    // An empty live result is not taken as the answer. The recording is uploaded with
    // realtimeFailed false, since the stream itself worked.
    runBatch(wav, false, completion);
}

void TranscriptionCoordinator::runBatch(const QByteArray &wav, bool realtimeFailed, const Completion &completion,
                                        const QString &liveText)
{
    std::shared_ptr<BatchTranscribing> client = m_makeBatch();
    if (!client) {
        Log::stt().error(QStringLiteral("batch: no client for this provider"));
        completion(QString(), realtimeFailed);
        return;
    }
    Log::stt().notice(QStringLiteral("batch: %1 (wavBytes=%2)").arg(client->uploadTarget()).arg(wav.size()));
    std::weak_ptr<TranscriptionCoordinator> weakSelf = weak_from_this();
    // The callback holds the coordinator weakly, because only the batch-error callback needs it.
    // The result reaches the completion even if the coordinator is gone.
    client->transcribe(wav, [weakSelf, realtimeFailed, completion, liveText](Result<QString, TranscriptionError> result) {
        if (result) {
            const QString text = UnicodeText::trimmed(result.value());
            Log::stt().notice(QStringLiteral("batch FINAL len=%1").arg(UnicodeText::graphemeCount(text)));
            // Example: a dropped stream heard "hello there" and the upload came back blank, so the
            // completion gets "hello there". Any non-empty upload text wins over the live text.
            if (text.isEmpty() && !liveText.isEmpty()) {
                // The stream heard speech the upload did not: the better of the two is what it heard.
                Log::stt().notice(QStringLiteral("batch heard nothing → the dropped stream's text (len=%1)")
                                      .arg(UnicodeText::graphemeCount(liveText)));
                completion(liveText, false);
                return;
            }
            completion(text, false);
            return;
        }
        Log::stt().notice(QStringLiteral("batch FAILED: %1 (realtimeFailed=%2) → \"\"")
                              .arg(result.error().localizedDescription(), boolText(realtimeFailed)));
        if (auto self = weakSelf.lock()) {
            if (auto onBatchError = self->batchErrorCallback())
                onBatchError(result.error());
        }
        // On failure the text is empty, and realtimeFailed tells the caller whether the upload was
        // the take's only remaining path.
        completion(QString(), realtimeFailed);
    });
}

void TranscriptionCoordinator::cancel()
{
    std::shared_ptr<RealtimeTranscribing> client;
    {
        std::lock_guard lock(m_lock);
        m_isCancelled = true;
        // The cancel flag is never cleared in this file, so every later finish on this coordinator
        // completes empty. The client is taken out under the lock so that no other step can reach
        // it.
        client = std::exchange(m_activeRealtime, nullptr);
        m_pendingChunks.clear();
        m_streamState = StreamState::idle;
    }
    // close() runs after m_lock is released, so closing does not hold up appendAudio or the queued
    // steps.
    if (client)
        client->close();
}

} // namespace murvane
