#pragma once
// Why an HTTP request produced no response at all. Only transport kinds count as the
// "URL-loading errors" that clients retry.

#include <QString>

namespace murvane {

struct HttpFailure {
    enum class Kind {
        connection,   // refused, reset or closed before a complete answer
        timedOut,     // the request's time-out passed without progress
        hostNotFound, // name resolution failed
        tls,          // TLS handshake or certificate failure
        cancelled,    // the CancellationToken fired (or the client shut down)
        proxy,        // proxy refused, unreachable or asked for credentials
        other,        // anything else: protocol errors, a refused redirect, misuse
    };

    Kind kind = Kind::other;
    QString message; // for a log line; never carries the URL's query or any header

    bool isUrlLoading() const { return kind != Kind::other; }
    // "timedOut", "connection" …, for log lines; the same as toString(kind).
    static QString kindName(Kind kind);

    bool operator==(const HttpFailure &) const = default;
};

// "timedOut", "connection" …, for log lines. (QCOMPARE two kinds through it: Qt Test's own
// toString lookup finds this one and cannot print a QString.)
QString toString(HttpFailure::Kind kind);

} // namespace murvane
