/*
 * Implements the lenient read rules of the settings formats: each reader checks the stored
 * variant's exact type and returns the fallback on any mismatch, and the writers turn absent or
 * empty optionals into an invalid variant.
 */
#include "Settings/SettingsFormats.h"

#include "Settings/SettingsKeys.h"

namespace murvane::SettingsFormats {

std::optional<bool> storedBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A number counts only when exactly 0 or 1; 2 or 0.5 read as none, and so does a string such
    // as "true".
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == 0)
            return false;
        if (number == 1)
            return true;
    }
    return std::nullopt;
}

bool Boolean::read(const SettingsStore &store, const QString &key, bool fallback)
{
    return storedBool(store.value(key)).value_or(fallback);
}

QString String::read(const SettingsStore &store, const QString &key, const QString &fallback)
{
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString)
        return fallback;
    return value.toString();
}

std::optional<QString> OptionalString::read(const SettingsStore &store, const QString &key,
                                            const std::optional<QString> &fallback)
{
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString)
        return fallback;
    return value.toString();
}

QVariant OptionalString::stored(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<QString> NonEmptyString::read(const SettingsStore &store, const QString &key,
                                            const std::optional<QString> &fallback)
{
    // Reads with no fallback first, so an empty stored string and an absent one both reach the
    // given fallback.
    const std::optional<QString> text = OptionalString::read(store, key, std::nullopt);
    return text && !text->isEmpty() ? text : fallback;
}

QVariant NonEmptyString::stored(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? QVariant(*value) : QVariant();
}

CleanupLevel CleanupLevelOrSwitch::read(const SettingsStore &store, const QString &key, CleanupLevel fallback)
{
    if (const auto level = fromRawValue<CleanupLevel>(String::read(store, key, {})))
        return *level;
    // Without a valid level the older switch decides: only a stored false gives off; true or
    // absence keeps the fallback.
    return storedBool(store.value(SettingsKeys::cleanupEnabled)) == false ? CleanupLevel::off : fallback;
}

TriggerKey TriggerKeyData::read(const SettingsStore &store, const QString &key, const TriggerKey &fallback)
{
    const QVariant value = store.value(key);
    // Only byte data is decoded; a string value, even one holding the same JSON, reads as the
    // fallback.
    if (value.typeId() != QMetaType::QByteArray)
        return fallback;
    return TriggerKey::fromJson(value.toByteArray()).valueOr(fallback);
}

} // namespace murvane::SettingsFormats
