#pragma once
// One signed-in session, and what a sign-up produced.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace murvane {

struct AuthTokens {
    QString accessToken;  // a JSON Web Token; never empty
    QString refreshToken; // empty when the reply carried none
    QDateTime expiresAt;  // UTC
    QString userID;       // the token's "sub"; never empty
    std::optional<QString> email;

    bool operator==(const AuthTokens &) const = default;

    // The keychain item's form: compact JSON with "accessToken", "refreshToken", "expiresAt"
    // (seconds since 2001-01-01 00:00 UTC), "userID" and "email" (only when there is one).
    QByteArray toStoredJson() const;
    // Members in any order; nothing when a required one is missing or of the wrong kind. An
    // expiry outside 1970..9999 reads as expired, so the next use refreshes the session.
    static std::optional<AuthTokens> fromStoredJson(const QByteArray &json);
};

// A time given as seconds since 1970, when it falls within 1970..9999; nothing otherwise (a value
// such as 1e17 or 1e300 would overflow the conversion into a time long past).
std::optional<QDateTime> saneUnixTime(double seconds);

// The longest lifetime a reply may give a token; a longer one is not believed.
inline constexpr double maxTokenLifetimeSeconds = 10.0 * 365 * 24 * 3600;

struct SignUpOutcome {
    enum class Kind { signedIn, confirmationRequired };
    Kind kind = Kind::confirmationRequired;
    std::optional<AuthTokens> tokens; // signedIn only

    static SignUpOutcome signedIn(AuthTokens tokens) { return {Kind::signedIn, std::move(tokens)}; }
    static SignUpOutcome confirmationRequired() { return {Kind::confirmationRequired, std::nullopt}; }

    bool operator==(const SignUpOutcome &) const = default;
};

} // namespace murvane
