#include "testlib/BatchRun.h"

#include <QtGlobal>

#include <atomic>
#include <future>
#include <memory>
#include <utility>

namespace murvane::test {

BatchRun runBatch(BatchTranscribing &client, const QByteArray &wav, std::chrono::milliseconds limit)
{
    using Outcome = Result<QString, TranscriptionError>;
    struct Shared {
        std::promise<std::pair<Outcome, std::thread::id>> promise;
        std::atomic<int> calls{0};
    };
    auto shared = std::make_shared<Shared>();
    client.transcribe(wav, [shared](Outcome outcome) {
        if (++shared->calls != 1)
            qFatal("the transcription completed more than once");
        shared->promise.set_value({std::move(outcome), std::this_thread::get_id()});
    });
    auto future = shared->promise.get_future();
    if (future.wait_for(limit) != std::future_status::ready)
        qFatal("the transcription never completed");
    auto [outcome, thread] = future.get();
    return BatchRun{std::move(outcome), thread == std::this_thread::get_id()};
}

} // namespace murvane::test
