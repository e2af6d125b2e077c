#pragma once
// A take's key is in a locked keyring, and the keyring stayed locked while the take waited for it
// (the user did not unlock it in time, or dismissed the prompt).

#include <QString>

namespace murvane {

struct LockedKeyError {
    QString account;

    bool operator==(const LockedKeyError &) const = default;
};

} // namespace murvane
