#pragma once
// How a value of the settings table is stored and read back. Reading is lenient: an absent,
// wrongly typed or unrecognised value reads as the fallback. stored() gives the value to write;
// an invalid one removes the key.

#include "Settings/CleanupLevel.h"
#include "Settings/SettingsStore.h"
#include "Settings/TriggerKey.h"
#include "Support/RawEnum.h"

#include <optional>

namespace murvane::SettingsFormats {

// A stored Boolean, or the number 0 or 1; anything else is none.
std::optional<bool> storedBool(const QVariant &value);

struct Boolean {
    static bool read(const SettingsStore &store, const QString &key, bool fallback);
    static QVariant stored(bool value) { return value; }
};

// Any stored string, as it is.
struct String {
    static QString read(const SettingsStore &store, const QString &key, const QString &fallback);
    static QVariant stored(const QString &value) { return value; }
};

// Any stored string, or none; none removes the key.
struct OptionalString {
    static std::optional<QString> read(const SettingsStore &store, const QString &key,
                                       const std::optional<QString> &fallback);
    static QVariant stored(const std::optional<QString> &value);
};

// Like OptionalString, but an empty string reads and writes as none.
struct NonEmptyString {
    static std::optional<QString> read(const SettingsStore &store, const QString &key,
                                       const std::optional<QString> &fallback);
    static QVariant stored(const std::optional<QString> &value);
};

// The raw string of an enum; only an exact raw value counts.
struct RawEnum {
    template <typename E>
    static E read(const SettingsStore &store, const QString &key, E fallback)
    {
        return fromRawValue(String::read(store, key, {}), fallback);
    }
    template <typename E>
    static QVariant stored(E value)
    {
        return rawValue(value);
    }
};

// A valid level decides; without one, the older on/off switch does: a stored false is off.
struct CleanupLevelOrSwitch : RawEnum {
    static CleanupLevel read(const SettingsStore &store, const QString &key, CleanupLevel fallback);
};

// The keyed JSON of a TriggerKey, stored as data; text or undecodable data reads as the fallback.
struct TriggerKeyData {
    static TriggerKey read(const SettingsStore &store, const QString &key, const TriggerKey &fallback);
    static QVariant stored(const TriggerKey &value) { return value.toJson(); }
};

} // namespace murvane::SettingsFormats
