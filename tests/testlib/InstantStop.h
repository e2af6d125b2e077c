#pragma once
// Stops an instant session and waits for what its stop hands over (tests only: the app never waits).

#include "Instant/InstantPipelineSession.h"

#include <optional>

namespace murvane::test {

std::optional<InstantPipelineSession::Output> stopAndWait(InstantPipelineSession &session);

} // namespace murvane::test
