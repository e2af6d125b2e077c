#pragma once
// An accessibility bus a test switches and announces by hand; enable() is only counted.

#include "Platform/AccessibilityBus.h"

namespace murvane::test {

class FakeAccessibilityBus final : public AccessibilityBus {
public:
    bool isEnabled() const override { return enabled; }
    void enable() override { ++enableCalls; }

    // What the real bus does when the launcher announces a new state.
    void announce(bool on)
    {
        if (on != enabled) {
            enabled = on;
            emit enabledChanged(on);
        }
        emit statusAnnounced();
    }

    bool enabled = false;
    int enableCalls = 0;
};

} // namespace murvane::test
