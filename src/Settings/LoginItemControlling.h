#pragma once
// Registering the application to start when the user logs in. The settings switch and the
// launch sequence talk to this interface; the desktop's mechanism lives in the platform layer.

#include "Support/RawEnum.h"
#include "Support/Result.h"

#include <QString>

namespace murvane {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

constexpr auto rawValueTable(LoginItemStatus)
{
    return std::array{
        RawCase{LoginItemStatus::notRegistered, "notRegistered"},
        RawCase{LoginItemStatus::enabled, "enabled"},
        RawCase{LoginItemStatus::requiresApproval, "requiresApproval"},
        RawCase{LoginItemStatus::notFound, "notFound"},
    };
}

class LoginItemControlling {
public:
    virtual ~LoginItemControlling() = default;

    virtual LoginItemStatus status() const = 0;
    // Errors carry a short description for the log and the caller.
    virtual Status<QString> registerItem() = 0;
    virtual Status<QString> unregisterItem() = 0;
};

} // namespace murvane
