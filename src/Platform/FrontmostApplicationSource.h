#pragma once
// The application whose window is active, and notices when another application becomes active.

#include "Platform/RunningApplication.h"

#include <QRect>

#include <functional>
#include <optional>

namespace murvane {

class FrontmostApplicationSource {
public:
    using ActivationHandler = std::function<void(const RunningApplication &)>;

    virtual ~FrontmostApplicationSource() = default;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Main thread. Where the window with the keyboard focus is on the desktop (its frame, in the
    // desktop's pixels); none when not known.
    virtual std::optional<QRect> focusedWindowGeometry() { return std::nullopt; }
    // Main thread. Starts the notices; false when this desktop cannot tell (then none come).
    virtual bool startActivationNotices(ActivationHandler handler) = 0;
};

} // namespace murvane
