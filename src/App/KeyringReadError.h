#pragma once
// Why a take could not have the secret it needed from the keyring, other than its absence: the
// item stayed in a locked keyring while the take waited for it (the user did not unlock it in time,
// or dismissed the prompt), no keyring service answers on the session bus, or the one there did
// not answer in time.

#include <QString>

namespace murvane {

struct KeyringReadError {
    enum class Kind { locked, noService, noAnswer };

    QString account;
    Kind kind = Kind::locked;

    bool operator==(const KeyringReadError &) const = default;
};

// For a provider whose client cannot tell a missing key from a missing address.
struct MissingKeyError {
    QString account;

    bool operator==(const MissingKeyError &) const = default;
};

} // namespace murvane
