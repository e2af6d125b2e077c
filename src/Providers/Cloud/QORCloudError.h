#pragma once
// The one error type of the maker's cloud clients (dictate, segment and clean requests).

#include <QString>

#include <optional>

namespace murvane {

struct QORCloudError {
    enum class Kind {
        busy,                // the service is busy, or its authentication is unavailable
        unknown,             // any other failure status
        badBaseURL,          // the base URL setting is not a usable http or https URL
        missingToken,        // not signed in
        unauthorized,        // the token was refused
        audioTooLong,        // the take exceeds the server's length limit
        invalidWav,          // the server cannot read the audio
        rateLimited,         // too many requests
        transcriptionFailed, // the server's transcription failed
        notConfigured,       // the service is not configured (server side, or an address we refuse)
        decode,              // a reply cannot be read
    };

    Kind kind = Kind::unknown;
    std::optional<double> retryAfter; // seconds the server asked to wait (busy only)
    int status = 0;                   // the HTTP status (unknown only)

    static QORCloudError busy(std::optional<double> retryAfter = std::nullopt) { return {Kind::busy, retryAfter, 0}; }
    static QORCloudError unknown(int status) { return {Kind::unknown, std::nullopt, status}; }
    static QORCloudError of(Kind kind) { return {kind, std::nullopt, 0}; }

    // The short description written to the log; user texts are mapped elsewhere.
    QString userMessage() const;

    bool operator==(const QORCloudError &) const = default;
};

} // namespace murvane
