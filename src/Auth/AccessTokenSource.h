#pragma once
// What the speech-to-text clients need of the signed-in session: a valid access token, refreshed
// when it is about to expire. The sign-in session implements it; tests use a fake.

#include "Support/Result.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class AccessTokenSource {
public:
    struct Error {
        enum class Kind {
            signedOut,     // no session, stored or live
            refreshFailed, // the service refused or could not be reached
        };
        Kind kind = Kind::signedOut;
        QString message; // for the log; never carries a token

        bool operator==(const Error &) const = default;
    };

    virtual ~AccessTokenSource() = default;

    // Blocking; never call it on the main thread (the session lives there). Restores a saved
    // session first if that has not happened; returns the stored token unchanged while it has more
    // than 60 s to run, otherwise refreshes and returns the new one.
    virtual Result<QString, Error> validAccessToken() = 0;

    // The refresh callback of the cloud segment uploads: the valid token, or nothing when the
    // session fails or is gone.
    static std::function<std::optional<QString>()> refreshCallback(std::weak_ptr<AccessTokenSource> source);
};

} // namespace murvane
