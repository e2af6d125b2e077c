#pragma once
// Whether a failed chat-completions request means the model itself is gone (so a fallback model
// is worth one try) rather than a passing problem.

#include <QByteArray>

#include <optional>

namespace murvane::CleanerModelAvailability {

// 404 always; 400 when the body names a missing, retired or deprecated model.
bool indicatesModelUnavailable(int status, const std::optional<QByteArray> &body);

} // namespace murvane::CleanerModelAvailability
