#pragma once
// The version text the settings page shows and the launch sequence remembers: the project's
// version and the build number given at configure time.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace murvane::AppVersion {

// "<version> (<build>)"; an entry that is missing, not a string or empty reads "?".
QString versionString(const std::optional<QVariantMap> &info);
// This build's "version" and "build".
QVariantMap buildInfo();
// versionString(buildInfo()).
QString current();

} // namespace murvane::AppVersion
