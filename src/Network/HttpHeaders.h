#pragma once
// Header lists as sent or received: ordered name/value pairs; names compare case-insensitively.

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace murvane {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The first value of a header, looked up case-insensitively; nothing when absent.
std::optional<QByteArray> headerValue(const HttpHeaders &headers, const QByteArray &name);

} // namespace murvane
