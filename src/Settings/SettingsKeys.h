#pragma once
// The key strings of the settings table, by the name of their getter.

#include <QString>

namespace murvane::SettingsKeys {

#define SETTING(Type, getter, setter, key, ...) inline const QString getter = QStringLiteral(key);
#include "Settings/SettingsList.h"

// The older on/off clean-up switch: read while no valid "cleanupLevel" is stored, never written.
inline const QString cleanupEnabled = QStringLiteral("cleanupEnabled");

} // namespace murvane::SettingsKeys
