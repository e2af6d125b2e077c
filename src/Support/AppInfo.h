#pragma once
// The application's identity as the desktop and the logs see it.

#include <QString>

namespace murvane::AppInfo {

inline const QString name = QStringLiteral("Murvane");
inline const QString desktopId = QStringLiteral("murvane");

} // namespace murvane::AppInfo
