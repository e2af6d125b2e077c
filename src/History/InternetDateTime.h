#pragma once
// The date form of the JSON stores: ISO-8601 internet date-time, UTC, whole seconds,
// e.g. 2026-03-14T09:26:53Z.

#include <QDateTime>
#include <QString>

#include <optional>

namespace murvane::InternetDateTime {

// Fractions of a second are dropped, not rounded.
QString format(const QDateTime &moment);
// Accepts "Z" or a "+hh:mm"/"-hh:mm" offset; rejects fractions, missing zones and any other form.
std::optional<QDateTime> parse(QStringView text);

} // namespace murvane::InternetDateTime
