#pragma once
// Runs one whole-take transcription and waits for its completion, which must come exactly once
// (a second call, or none within the limit, aborts the test process). On the main thread the
// event loop runs while it waits, so a completion queued back there can arrive.

#include "Transcription/BatchTranscribing.h"

#include <QByteArray>

#include <chrono>

class QThread;

namespace murvane::test {

struct BatchRun {
    Result<QString, TranscriptionError> outcome;
    QThread *thread = nullptr;        // where the completion ran
    bool completedOnCaller = false;   // on the thread that called transcribe()
    bool completedInsideCall = false; // on that thread, before transcribe() returned
};

enum class BatchCaller {
    thisThread, // transcribe() is called right here
    worker,     // transcribe() is called on a thread of its own, which ends after the call
};

BatchRun runBatch(BatchTranscribing &client, const QByteArray &wav, BatchCaller caller = BatchCaller::thisThread,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace murvane::test
