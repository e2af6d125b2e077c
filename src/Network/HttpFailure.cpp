/*
 * Maps each failure kind to the fixed name used in log lines; kindName forwards here, so both
 * spellings always agree.
 */
#include "Network/HttpFailure.h"

namespace murvane {

QString toString(HttpFailure::Kind kind)
{
    switch (kind) {
    case HttpFailure::Kind::connection: return QStringLiteral("connection");
    case HttpFailure::Kind::timedOut: return QStringLiteral("timedOut");
    case HttpFailure::Kind::hostNotFound: return QStringLiteral("hostNotFound");
    case HttpFailure::Kind::tls: return QStringLiteral("tls");
    case HttpFailure::Kind::cancelled: return QStringLiteral("cancelled");
    case HttpFailure::Kind::proxy: return QStringLiteral("proxy");
    // `other` breaks out to the shared fallback, so a value outside the listed kinds also reads
    // "other".
    case HttpFailure::Kind::other: break;
    }
    return QStringLiteral("other");
}

QString HttpFailure::kindName(Kind kind)
{
    return toString(kind);
}

} // namespace murvane
