#pragma once
// Registering the application to start when the user logs in. The settings switch and the
// launch sequence talk to this interface; the desktop's mechanism lives in the platform layer.

#include "Support/RawEnum.h"
#include "Support/Result.h"

#include <QObject>
#include <QString>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::LoginItemStatus.
namespace LoginItemStatusEnum {
Q_NAMESPACE

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };
Q_ENUM_NS(LoginItemStatus)

constexpr auto rawValueTable(LoginItemStatus)
{
    return std::array{
        RawCase{LoginItemStatus::notRegistered, "notRegistered"},
        RawCase{LoginItemStatus::enabled, "enabled"},
        RawCase{LoginItemStatus::requiresApproval, "requiresApproval"},
        RawCase{LoginItemStatus::notFound, "notFound"},
    };
}

} // namespace LoginItemStatusEnum

using LoginItemStatusEnum::LoginItemStatus;

class LoginItemControlling {
public:
    virtual ~LoginItemControlling() = default;

    virtual LoginItemStatus status() const = 0;
    // Whether an item is there at all, enabled or switched off by the user.
    virtual bool hasItem() const { return status() != LoginItemStatus::notRegistered; }
    // Errors carry a short description for the log and the caller.
    virtual Status<QString> registerItem() = 0;
    virtual Status<QString> unregisterItem() = 0;
    // An enabled item of ours that starts another copy of the program (moved, or started once
    // from a build) is pointed at the one that runs; any other item is left as it is.
    virtual Status<QString> followExecutable() { return Success{}; }
};

} // namespace murvane
