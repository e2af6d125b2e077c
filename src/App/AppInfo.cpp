/*
 * Builds the app's version string from the build information, through the launch-window policy.
 */
#include "App/AppInfo.h"

#include "App/LaunchWindowPolicy.h"

namespace murvane::AppInfo {

QString versionString()
{
    return LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo());
}

} // namespace murvane::AppInfo
