#pragma once
// Why a WebSocket did not open.

#include <QString>

namespace murvane {

struct WebSocketFailure {
    enum class Kind {
        refused,   // the server answered the upgrade with another HTTP status (httpStatus when known)
        closed,    // the connection closed or failed before the upgrade completed
        timedOut,  // the upgrade did not complete within the connect time-out
        cancelled, // the CancellationToken fired, or the session was closed while connecting
        other,     // misuse: opened twice, opened on the network thread, no network thread
    };

    Kind kind = Kind::other;
    int httpStatus = 0;  // the refusing status, 0 when unknown
    QString message;     // the transport's description; never carries a header

    bool operator==(const WebSocketFailure &) const = default;
};

} // namespace murvane
