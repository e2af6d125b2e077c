#pragma once
// How a hosted clean-up client's request leaves the process; the defaults are the product's.

#include "Network/CancellationToken.h"

#include <QUrl>

#include <chrono>
#include <optional>

namespace murvane {

struct CleanupTransport {
    // Replaces a chat engine's built-in endpoint (tests point it at a loopback server). The
    // office server's address always comes from its configuration.
    std::optional<QUrl> endpoint;
    std::chrono::milliseconds timeout{60'000};
    // Cancelling ends the take's request; the raw text comes back.
    CancellationToken token;
};

} // namespace murvane
