/*
 * Turns the session's callback-based stop into a blocking call: the callback fills a shared
 * promise, which the lambda keeps alive, and this thread waits on its future.
 */
#include "testlib/InstantStop.h"

#include <future>
#include <memory>

namespace murvane::test {

std::optional<InstantPipelineSession::Output> stopAndWait(InstantPipelineSession &session)
{
    auto handed = std::make_shared<std::promise<std::optional<InstantPipelineSession::Output>>>();
    auto output = handed->get_future();
    session.stop([handed](std::optional<InstantPipelineSession::Output> value) { handed->set_value(std::move(value)); });
    return output.get();
}

} // namespace murvane::test
