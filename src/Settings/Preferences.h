#pragma once
// Typed reading and writing of every settings key, one property each, all from SettingsList.h.
// Reads are lenient: an absent, wrongly typed or unrecognised value reads as the key's default.
// Every read asks the store; a change signal fires when what a getter returns changes, whoever
// wrote the store.

#include "Settings/AppAppearance.h"
#include "Settings/CleanupEngine.h"
#include "Settings/CleanupLevel.h"
#include "Settings/LanguageMode.h"
#include "Settings/SettingsStore.h"
#include "Settings/STTProvider.h"
#include "Settings/TriggerKey.h"
#include "Settings/TriggerMode.h"
#ifndef Q_MOC_RUN
// moc reads an included file only once, and the list must reach it inside the class below.
#include "Settings/SettingsKeys.h"
#endif

#include <QObject>

#include <optional>

namespace murvane {

class Preferences final : public QObject {
    Q_OBJECT

public:
    explicit Preferences(SettingsStore &defaults, QObject *parent = nullptr);

    SettingsStore &defaults() const { return m_defaults; }

    // Per key: a property, its getter, its setter and its change signal.
#define MURVANE_SETTING_MEMBERS(Type, getter, setter) \
    Type getter() const;                              \
    void setter(const Type &value);                   \
    Q_SIGNAL void getter##Changed();
#define SETTING(Type, getter, setter, ...)                                  \
    Q_PROPERTY(Type getter READ getter WRITE setter NOTIFY getter##Changed) \
    MURVANE_SETTING_MEMBERS(Type, getter, setter)
#define SETTING_ENUM(Type, getter, setter, ...)                                                  \
    Q_PROPERTY(murvane::Type##Enum::Type getter READ getter WRITE setter NOTIFY getter##Changed) \
    MURVANE_SETTING_MEMBERS(Type, getter, setter)
#include "Settings/SettingsList.h"
#undef MURVANE_SETTING_MEMBERS

    // The lenient rules of the table, for keys read by name.
    QString string(const QString &key, const QString &fallback = {}) const;
    // A stored Boolean (or the number 0 or 1) as itself; anything else as none.
    std::optional<bool> storedBool(const QString &key) const;
    bool boolean(const QString &key, bool fallback) const { return storedBool(key).value_or(fallback); }

private:
    // What every getter returned when last looked at: only for telling a real change from a write
    // that reads back the same.
    struct Snapshot {
#define SETTING(Type, getter, ...) Type getter;
#include "Settings/SettingsList.h"
    };

    Snapshot snapshot() const;
    // Logs each stored value that reads as the default because its type or content is wrong.
    void logUnusableValues() const;
    void store(const QString &key, const QVariant &stored);
    void storeChanged();

    SettingsStore &m_defaults;
    Snapshot m_seen;
};

} // namespace murvane
