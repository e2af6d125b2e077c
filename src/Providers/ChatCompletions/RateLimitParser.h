#pragma once
// Works out how long to leave a hosted clean-up provider alone after it answered HTTP 429, from
// the reply's headers and error message. Pure; callable from any thread.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace murvane::RateLimitParser {

// Seconds to wait, always finite and within 5 to 86,400. Header names match in any case.
double retryDelay(const QHash<QString, QString> &headers, const std::optional<QByteArray> &body);

// A plain number of seconds ("120", "0.5") or an hours-minutes-seconds duration ("1h2m3s",
// "6m0s"); nothing otherwise.
std::optional<double> seconds(const QString &duration);

} // namespace murvane::RateLimitParser
