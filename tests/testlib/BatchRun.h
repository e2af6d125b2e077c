#pragma once
// Runs one whole-take transcription and waits for its completion, which must come exactly once
// (a second call, or none within the limit, aborts the test process). On the main thread the
// event loop runs while it waits, so a completion queued back there can arrive.

#include "Transcription/BatchTranscribing.h"

#include <QByteArray>
#include <QTest>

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

// Checks an outcome against a row of a reply table: the transcript `text` when `error` is empty,
// otherwise the client's own error whose description is `error`.
template <typename BatchError>
void verifyReplyOutcome(const Result<QString, TranscriptionError> &outcome, const QString &text, const QString &error)
{
    if (error.isEmpty()) {
        QVERIFY2(outcome, qPrintable(outcome ? QString() : outcome.error().localizedDescription()));
        QCOMPARE(outcome.value(), text);
        return;
    }
    QVERIFY(!outcome);
    const BatchError *batchError = outcome.error().template as<BatchError>();
    QVERIFY(batchError);
    QCOMPARE(batchError->description(), error);
}

} // namespace murvane::test
