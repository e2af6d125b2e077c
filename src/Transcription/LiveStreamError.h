#pragma once
// Why a live stream did not start. Every live client reports the same three cases; none has a
// user text (the coordinator takes any start failure as "no streaming for this take"), so the
// clients share the one type under their own name RealtimeError.

#include <QString>

#include <utility>

namespace murvane {

struct LiveStreamError {
    enum class Kind { server, missingAPIKey, connectTimeout };

    Kind kind = Kind::server;
    QString message; // server only: why the connection ended, or the provider's error event

    static LiveStreamError server(QString message) { return {Kind::server, std::move(message)}; }
    static LiveStreamError of(Kind kind) { return {kind, {}}; }

    // "server(…)", "missingAPIKey", "connectTimeout": for log lines.
    QString description() const
    {
        switch (kind) {
        case Kind::server:
            return QStringLiteral("server(%1)").arg(message);
        case Kind::missingAPIKey:
            return QStringLiteral("missingAPIKey");
        case Kind::connectTimeout:
            break;
        }
        return QStringLiteral("connectTimeout");
    }

    bool operator==(const LiveStreamError &) const = default;
};

} // namespace murvane
