#pragma once
// The members of a stored JSON list or map, each decoded on its own, so that one member that does
// not parse (a number such as 1e999 fails the whole document) costs only that member. A file cut
// short, or with bytes after its list or map, keeps every whole member before the damage; what was
// lost reads as one more member that does not parse (so the caller keeps the file aside), and
// `cut`, when given, says so.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace murvane::JsonMembers {

// The values of a top-level array, in order; a member that does not parse is an undefined value.
// Nothing when the bytes do not even open an array.
[[nodiscard]] std::optional<QList<QJsonValue>> arrayValues(const QByteArray &bytes, bool *cut = nullptr);

// The members of a top-level object, in file order; a member that does not parse has an undefined
// value, and its name when that much reads (else an empty one). Nothing when the bytes do not even
// open an object.
[[nodiscard]] std::optional<QList<std::pair<QString, QJsonValue>>> objectMembers(const QByteArray &bytes,
                                                                                 bool *cut = nullptr);

// Why a file cut short (as `cut` says) was kept aside, as the end of a sentence that begins with
// the file's name.
[[nodiscard]] QString describeCut();

} // namespace murvane::JsonMembers
