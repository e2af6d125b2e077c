#include "Application/LaunchWindowPolicy.h"

#include "Support/BuildConfig.h"

namespace murvane::LaunchWindowPolicy {

namespace {

QString entry(const std::optional<QVariantMap> &info, const QString &key)
{
    if (!info)
        return QStringLiteral("?");
    const QVariant value = info->value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("?");
}

} // namespace

QString versionString(const std::optional<QVariantMap> &info)
{
    return QStringLiteral("%1 (%2)").arg(entry(info, QStringLiteral("version")), entry(info, QStringLiteral("build")));
}

QVariantMap buildInfo()
{
    return {{QStringLiteral("version"), QString::fromUtf8(BuildConfig::appVersion)},
            {QStringLiteral("build"), QString::fromUtf8(BuildConfig::buildNumber)}};
}

bool shouldOpen(bool launchedAsLoginItem, const std::optional<QString> &lastRun, const QString &current)
{
    return !(launchedAsLoginItem && lastRun && *lastRun == current);
}

} // namespace murvane::LaunchWindowPolicy
