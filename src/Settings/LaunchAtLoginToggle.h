#pragma once
// Brings the login item in line with the "Open at login" switch, touching it only when needed.

#include "Settings/LoginItemControlling.h"

#include <memory>

namespace murvane {

class LaunchAtLoginToggle final {
public:
    explicit LaunchAtLoginToggle(std::shared_ptr<LoginItemControlling> control);

    const std::shared_ptr<LoginItemControlling> &control() const { return m_control; }

    // Only an enabled item counts as on: one that waits for approval is neither registered again
    // when turned on twice nor unregistered when turned off. Errors come back unchanged.
    Status<QString> set(bool enabled);

private:
    std::shared_ptr<LoginItemControlling> m_control;
};

} // namespace murvane
