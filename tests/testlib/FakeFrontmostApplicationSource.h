/*
 * Lets a test set the frontmost application and fire activation notices at whichever handler was
 * registered.
 */
#pragma once
// An active-application source whose switches the test fires.

#include "Platform/FrontmostApplicationSource.h"

namespace murvane::test {

class FakeFrontmostApplicationSource final : public FrontmostApplicationSource {
public:
    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    bool startActivationNotices(ActivationHandler onActivation) override
    {
        // The handler is kept even when `available` is false, so activate() still reaches it.
        handler = std::move(onActivation);
        return available;
    }
    void activate(const RunningApplication &app)
    {
        frontmost = app;
        if (handler)
            handler(app);
    }

    bool available = true;
    std::optional<RunningApplication> frontmost;
    ActivationHandler handler;
};

} // namespace murvane::test
