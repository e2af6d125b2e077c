/*
 * Formats version text from a map with "version" and "build" entries, built here from
 * configure-time constants; an absent map or an unusable entry shows "?" in its place.
 */
#include "Support/AppVersion.h"

#include "Support/BuildConfig.h"

namespace murvane::AppVersion {

namespace {

QString entry(const std::optional<QVariantMap> &info, const QString &key)
{
    if (!info)
        return QStringLiteral("?");
    const QVariant value = info->value(key);
    // A build stored as a number rather than text fails the type check, giving "1.2 (?)".
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return QStringLiteral("?");
    return value.toString();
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

QString current()
{
    return versionString(buildInfo());
}

} // namespace murvane::AppVersion
