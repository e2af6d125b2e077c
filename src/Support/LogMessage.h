#pragma once
// Helpers for building log message text.

#include <QString>

namespace murvane {

namespace LogMessage {

// How much of a transcript a log line may show: never the whole text.
inline constexpr qsizetype previewLength = 40;
// The first `previewLength` user-perceived characters of `text`.
QString preview(const QString &text);

// The fixed-point precisions the program logs with.
enum class FloatFormat { oneDecimal = 1, twoDecimals = 2, fourDecimals = 4 };

// `value` as C's "%.<decimals>f" renders it, always with a '.' whatever the user's locale.
QString format(double value, int decimals);
QString format(double value, FloatFormat style);

} // namespace LogMessage

} // namespace murvane
