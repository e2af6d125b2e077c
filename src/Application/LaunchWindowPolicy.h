#pragma once
// Whether a launch opens the main window, and the version string it compares with the last run.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace murvane::LaunchWindowPolicy {

// "<version> (<build>)" from the "version" and "build" entries; no map, a missing entry or one
// that is not a string stands as "?".
QString versionString(const std::optional<QVariantMap> &info);
// This build's "version" and "build".
QVariantMap buildInfo();
// Every launch opens the window, except a login-item launch of the version that ran last time.
bool shouldOpen(bool launchedAsLoginItem, const std::optional<QString> &lastRun, const QString &current);

} // namespace murvane::LaunchWindowPolicy
