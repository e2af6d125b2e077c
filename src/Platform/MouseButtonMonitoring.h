#pragma once
// Reports left, right and middle button presses anywhere on the screen (scrolling is not a press).

#include <functional>

namespace murvane {

class MouseButtonMonitoring {
public:
    virtual ~MouseButtonMonitoring() = default;

    // Main thread. False when presses cannot be seen on this desktop.
    virtual bool start(std::function<void()> onPress) = 0;
};

} // namespace murvane
