#pragma once
// Records the stack of every thread of a process into a file, for the main-thread stall probe.

#include <QString>

#include <optional>

namespace murvane {

class StallSampler {
public:
    virtual ~StallSampler() = default;

    // The tool's name as the log lines show it.
    virtual QString toolName() const = 0;
    // Starts the sampling of `pid` for about `seconds`, its output going to `outputFd`, and
    // returns at once without waiting for it. The caller keeps and closes `outputFd`.
    // Returns a description of the error when the tool could not be started.
    virtual std::optional<QString> launch(qint64 pid, int seconds, int outputFd) = 0;
};

} // namespace murvane
