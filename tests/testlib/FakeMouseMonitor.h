#pragma once
// A mouse monitor whose presses the test fires.

#include "Platform/MouseButtonMonitoring.h"

namespace murvane::test {

class FakeMouseMonitor final : public MouseButtonMonitoring {
public:
    bool start(std::function<void()> onPress) override
    {
        handler = std::move(onPress);
        return available;
    }
    void press() const
    {
        if (handler)
            handler();
    }

    bool available = true;
    std::function<void()> handler;
};

} // namespace murvane::test
