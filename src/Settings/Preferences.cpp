#include "Settings/Preferences.h"

#include "Settings/SettingsFormats.h"
#include "Support/BuildConfig.h"

#include <utility>

namespace murvane {

Preferences::Preferences(SettingsStore &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_seen(snapshot())
{
    connect(&m_defaults, &SettingsStore::valueChanged, this, &Preferences::storeChanged);
}

#define SETTING(Type, getter, setter, key, fallback, Format)                                    \
    Type Preferences::getter() const                                                            \
    {                                                                                           \
        return SettingsFormats::Format::read(m_defaults, SettingsKeys::getter, Type(fallback)); \
    }                                                                                           \
    void Preferences::setter(const Type &value)                                                 \
    {                                                                                           \
        store(SettingsKeys::getter, SettingsFormats::Format::stored(value));                    \
    }
#include "Settings/SettingsList.h"

QString Preferences::string(const QString &key, const QString &fallback) const
{
    return SettingsFormats::String::read(m_defaults, key, fallback);
}

std::optional<bool> Preferences::storedBool(const QString &key) const
{
    return SettingsFormats::storedBool(m_defaults.value(key));
}

Preferences::Snapshot Preferences::snapshot() const
{
#define SETTING(Type, getter, ...) getter(),
    return Snapshot{
#include "Settings/SettingsList.h"
    };
}

void Preferences::store(const QString &key, const QVariant &stored)
{
    if (stored.isValid())
        m_defaults.setValue(key, stored);
    else
        m_defaults.remove(key);
}

void Preferences::storeChanged()
{
    // One key can move several getters ("cleanupEnabled" moves cleanupLevel), so all are compared.
    // The local copy keeps a re-entrant write from a slot below from announcing a change twice.
    const Snapshot now = snapshot();
    const Snapshot before = std::exchange(m_seen, now);
#define SETTING(Type, getter, ...)      \
    if (!(now.getter == before.getter)) \
        emit getter##Changed();
#include "Settings/SettingsList.h"
}

} // namespace murvane
