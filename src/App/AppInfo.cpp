#include "App/AppInfo.h"

#include "Support/BuildConfig.h"

namespace murvane::AppInfo {

QString versionString()
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(BuildConfig::appVersion), QString::fromUtf8(BuildConfig::buildNumber));
}

} // namespace murvane::AppInfo
