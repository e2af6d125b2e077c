/*
 * Expands SettingsList.h several times under different SETTING definitions to give the getters and
 * setters, a startup log of unusable stored values, a snapshot of every getter and the change
 * notifier. The store's valueChanged signal drives storeChanged, which re-reads every getter and
 * emits the signal of each whose value differs from the last snapshot; the constructor's snapshot
 * is the first baseline.
 */
#include "Settings/Preferences.h"

#include "Settings/SettingsFormats.h"
#include "Support/BuildConfig.h"
#include "Support/Log.h"

#include <utility>

namespace murvane {

Preferences::Preferences(SettingsStore &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_seen(snapshot())
{
    connect(&m_defaults, &SettingsStore::valueChanged, this, &Preferences::storeChanged);
    logUnusableValues();
}

// Each getter reads through its Format with the key named after the getter, so the key string
// comes from SettingsKeys; a setter writes Format::stored(value), which may be invalid and then
// removes the key.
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

void Preferences::logUnusableValues() const
{
    // The key and the stored type only: a value may be something the user would not want logged.
    const auto report = [](const QString &key, const QVariant &value) {
        Log::coordinator().error(QStringLiteral("settings: the stored \"%1\" (%2) cannot be used; the default applies")
                                     .arg(key, QString::fromLatin1(value.typeName() ? value.typeName() : "null")));
    };
// A value is reported only when it is present, reads back as the default, and is not itself the
// stored form of that default, so an explicitly stored default is not logged.
#define SETTING(Type, getter, setter, key, fallback, Format)                                              \
    if (const QVariant value = m_defaults.value(SettingsKeys::getter);                                   \
        value.isValid() && getter() == Type(fallback) && !(SettingsFormats::Format::stored(Type(fallback)) == value)) \
        report(SettingsKeys::getter, value);
#include "Settings/SettingsList.h"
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
    // An invalid variant, as stored() gives for an absent optional, removes the key so it reads as
    // its default again.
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
