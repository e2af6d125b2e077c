#pragma once
// Runs one whole-take transcription and waits for its completion, which must come exactly once
// (a second call, or none within the limit, aborts the test process).

#include "Transcription/BatchTranscribing.h"

#include <QByteArray>

#include <chrono>
#include <thread>

namespace murvane::test {

struct BatchRun {
    Result<QString, TranscriptionError> outcome;
    bool completedOnCaller = false; // the completion ran on the thread that called transcribe()
};

BatchRun runBatch(BatchTranscribing &client, const QByteArray &wav,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace murvane::test
