#pragma once
// Every failure of signing in, with the text the welcome screen shows for it.

#include <QString>

#include <optional>

namespace murvane {

struct SupabaseAuthError {
    enum class Kind {
        weakPassword,       // message: the service's text, possibly empty
        unknown,            // status and, when the reply had one, message
        badConfig,          // the project URL cannot make an endpoint
        invalidCredentials, // wrong e-mail or password, or a refused grant
        emailNotConfirmed,
        userAlreadyExists,
        rateLimited,
        network,            // the request did not reach the service
        decode,             // a reply did not have the expected form
        signedOut,          // no usable session
        oauthFlowFailed,    // a browser or ID-token sign-in did not complete
    };

    Kind kind = Kind::unknown;
    int status = 0;                 // unknown only (-1: a reply that is not HTTP)
    std::optional<QString> message; // weakPassword and unknown only

    static SupabaseAuthError of(Kind kind) { return {kind, 0, std::nullopt}; }
    static SupabaseAuthError weakPassword(QString message) { return {Kind::weakPassword, 0, std::move(message)}; }
    static SupabaseAuthError unknown(int status, std::optional<QString> message)
    {
        return {Kind::unknown, status, std::move(message)};
    }

    // Never empty: a blank service message falls back to the generic text of its case.
    QString userMessage() const;

    bool operator==(const SupabaseAuthError &) const = default;
};

} // namespace murvane
