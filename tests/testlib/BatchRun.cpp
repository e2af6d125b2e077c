/*
 * Runs one transcription call on the chosen thread and blocks until its completion fills a
 * promise. It records the thread the completion ran on and whether the completion came before
 * transcribe() returned. The state both sides touch lives in one heap block shared by this frame
 * and the completion handler.
 */
#include "testlib/BatchRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace murvane::test {

BatchRun runBatch(BatchTranscribing &client, const QByteArray &wav, BatchCaller caller,
                  std::chrono::milliseconds limit)
{
    using Outcome = Result<QString, TranscriptionError>;
    struct Shared {
        std::promise<BatchRun> promise;
        std::atomic<int> calls{0};
        std::thread::id caller; // set before transcribe() is called
        std::atomic<bool> returned{false};
    };
    auto shared = std::make_shared<Shared>();
    const auto call = [&client, &wav, shared] {
        shared->caller = std::this_thread::get_id();
        client.transcribe(wav, [shared](Outcome outcome) {
            // A second completion aborts here before set_value, which would otherwise throw on an
            // already-filled promise.
            if (++shared->calls != 1)
                qFatal("the transcription completed more than once");
            const bool onCaller = std::this_thread::get_id() == shared->caller;
            shared->promise.set_value(
                BatchRun{std::move(outcome), QThread::currentThread(), onCaller, onCaller && !shared->returned});
        });
        // This is set only after transcribe() returns, so a completion that still sees false ran
        // inside the call.
        shared->returned = true;
    };
    if (caller == BatchCaller::worker)
        std::thread(call).join();
    else
        call();

    auto future = shared->promise.get_future();
    const QDeadlineTimer deadline(limit);
    // Only the main thread pumps events while waiting; any other thread just polls the future
    // every millisecond.
    const bool onMainThread = QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (deadline.hasExpired())
            qFatal("the transcription never completed");
        if (onMainThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return future.get();
}

} // namespace murvane::test
