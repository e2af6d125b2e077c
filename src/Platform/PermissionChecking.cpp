/*
 * Names each permission enum's cases for log lines, through the meta-enum Q_ENUM_NS gives.
 */
#include "Platform/PermissionChecking.h"

#include <QMetaEnum>

namespace murvane {

QString caseName(PermissionStatus status)
{
    // A value with no case gets a null key, so an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<PermissionStatus>().valueToKey(int(status)));
}

QString caseName(PrivacyPane pane)
{
    return QString::fromLatin1(QMetaEnum::fromType<PrivacyPane>().valueToKey(int(pane)));
}

QString caseName(PermissionScope scope)
{
    return QString::fromLatin1(QMetaEnum::fromType<PermissionScope>().valueToKey(int(scope)));
}

} // namespace murvane
