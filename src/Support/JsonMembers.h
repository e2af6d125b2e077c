#pragma once
// The members of a stored JSON list or map, each decoded on its own, so that one member that does
// not parse (a number such as 1e999 fails the whole document) costs only that member.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace murvane::JsonMembers {

// The values of a top-level array, in order; a member that does not parse is an undefined value.
// Nothing when the bytes do not even delimit an array.
[[nodiscard]] std::optional<QList<QJsonValue>> arrayValues(const QByteArray &bytes);

// The members of a top-level object, in file order; a member that does not parse has an undefined
// value, and its name when that much reads (else an empty one). Nothing when the bytes do not even
// delimit an object.
[[nodiscard]] std::optional<QList<std::pair<QString, QJsonValue>>> objectMembers(const QByteArray &bytes);

} // namespace murvane::JsonMembers
