/*
 * Turns an error into the one line the welcome screen shows. Only weakPassword and unknown may
 * pass the service's own text through, and only when that text is not blank.
 */
#include "Auth/SupabaseAuthError.h"

namespace murvane {

QString SupabaseAuthError::userMessage() const
{
    // White space alone counts as no text, so a message of "  " falls back to the generic wording.
    const bool hasText = message && !message->trimmed().isEmpty();
    switch (kind) {
    case Kind::weakPassword:
        return hasText ? *message : QStringLiteral("Password is too weak.");
    case Kind::unknown:
        return hasText ? *message : QStringLiteral("Account service error (HTTP %1).").arg(status);
    case Kind::badConfig:
        return QStringLiteral("Account service is misconfigured in this build.");
    case Kind::invalidCredentials:
        return QStringLiteral("Wrong email or password.");
    case Kind::emailNotConfirmed:
        return QStringLiteral("Check your email and click the confirmation link first.");
    case Kind::userAlreadyExists:
        return QStringLiteral("That email already has an account \u2014 sign in instead.");
    case Kind::rateLimited:
        return QStringLiteral("Too many attempts \u2014 wait a minute and try again.");
    case Kind::network:
        return QStringLiteral("Can't reach the account service.");
    case Kind::decode:
        return QStringLiteral("Unexpected response from the account service.");
    case Kind::signedOut:
        return QStringLiteral("Signed out \u2014 sign in again.");
    case Kind::oauthFlowFailed:
        return QStringLiteral("Sign-in didn't finish \u2014 try again.");
    }
    // Reached only for a kind value outside the listed enumerators, such as one cast from an
    // integer; it reuses the unknown wording so the result still has text.
    return QStringLiteral("Account service error (HTTP %1).").arg(status);
}

} // namespace murvane
