#pragma once
// Why a take's key could not be sent: it stayed in a locked keyring while the take waited for it
// (the user did not unlock it in time, or dismissed the prompt), or the keyring has none.

#include <QString>

namespace murvane {

struct LockedKeyError {
    QString account;

    bool operator==(const LockedKeyError &) const = default;
};

// For a provider whose client cannot tell a missing key from a missing address.
struct MissingKeyError {
    QString account;

    bool operator==(const MissingKeyError &) const = default;
};

} // namespace murvane
