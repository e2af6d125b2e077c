/*
 * Passes the version string and build info through to AppVersion, and decides from the launch kind
 * and the last-run version whether the window opens.
 */
#include "Application/LaunchWindowPolicy.h"

#include "Support/AppVersion.h"

namespace murvane::LaunchWindowPolicy {

QString versionString(const std::optional<QVariantMap> &info)
{
    return AppVersion::versionString(info);
}

QVariantMap buildInfo()
{
    return AppVersion::buildInfo();
}

bool shouldOpen(bool launchedAsLoginItem, const std::optional<QString> &lastRun, const QString &current)
{
    // Example: a login-item launch with lastRun equal to current gives false; a missing lastRun or
    // a normal launch gives true.
    return !(launchedAsLoginItem && lastRun && *lastRun == current);
}

} // namespace murvane::LaunchWindowPolicy
