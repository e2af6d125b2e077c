/*
 * Maps each error kind to the short text written to the log. Only unknown adds a detail, its HTTP
 * status, for example "Server error (HTTP 500)".
 */
#include "Providers/Cloud/QORCloudError.h"

namespace murvane {

QString QORCloudError::userMessage() const
{
    switch (kind) {
    case Kind::busy:
        return QStringLiteral("Server busy — try again");
    case Kind::unknown:
        return QStringLiteral("Server error (HTTP %1)").arg(status);
    case Kind::badBaseURL:
        return QStringLiteral("Bad server URL");
    case Kind::missingToken:
        return QStringLiteral("Not signed in");
    case Kind::unauthorized:
        return QStringLiteral("Sign-in expired — sign in again");
    case Kind::audioTooLong:
        return QStringLiteral("Recording too long");
    case Kind::invalidWav:
        return QStringLiteral("Audio rejected by the server");
    case Kind::rateLimited:
        return QStringLiteral("Too many requests — slow down");
    case Kind::transcriptionFailed:
        return QStringLiteral("Transcription failed on the server");
    case Kind::notConfigured:
        return QStringLiteral("Server not configured");
    case Kind::decode:
        return QStringLiteral("Unexpected server response");
    }
    // Reached only for a Kind value outside the enumerators, such as one made by a cast, and gives
    // an empty string.
    return {};
}

} // namespace murvane
