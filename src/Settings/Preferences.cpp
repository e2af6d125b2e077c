#include "Settings/Preferences.h"

#include "Support/BuildConfig.h"

namespace murvane {

QString Preferences::string(const QString &key, const QString &fallback) const
{
    const QVariant value = m_defaults.value(key);
    if (value.typeId() != QMetaType::QString)
        return fallback;
    return value.toString();
}

std::optional<bool> Preferences::storedBool(const QString &key) const
{
    const QVariant value = m_defaults.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == 0)
            return false;
        if (number == 1)
            return true;
    }
    return std::nullopt;
}

bool Preferences::launchAtLogin() const
{
    return boolean(SettingsKeys::launchAtLogin, true);
}

TriggerMode Preferences::triggerMode() const
{
    // Only "toggle" selects tap mode; everything else is hold.
    return string(SettingsKeys::triggerMode) == QLatin1String("toggle") ? TriggerMode::tapToggle
                                                                        : TriggerMode::holdToTalk;
}

TriggerKey Preferences::triggerKey() const
{
    const QVariant value = m_defaults.value(SettingsKeys::triggerKey);
    if (value.typeId() != QMetaType::QByteArray)
        return TriggerKey::leftOption();
    return TriggerKey::fromJson(value.toByteArray()).valueOr(TriggerKey::leftOption());
}

LanguageMode Preferences::languageMode() const
{
    return fromRawValue(string(SettingsKeys::languageMode), LanguageMode::autoEn);
}

QString Preferences::dictationLanguage() const
{
    return string(SettingsKeys::dictationLanguage, QStringLiteral("auto"));
}

CleanupLevel Preferences::cleanupLevel() const
{
    if (const auto level = fromRawValue<CleanupLevel>(string(SettingsKeys::cleanupLevel)))
        return *level;
    // The older on/off setting decides only while no valid level is stored.
    return storedBool(SettingsKeys::cleanupEnabled) == false ? CleanupLevel::off : CleanupLevel::light;
}

bool Preferences::instantPipelineEnabled() const
{
    return boolean(SettingsKeys::instantPipelineEnabled, true);
}

bool Preferences::editLearningEnabled() const
{
    return boolean(SettingsKeys::editLearningEnabled, true);
}

TranscriptionEngine Preferences::transcriptionEngine() const
{
    return string(SettingsKeys::transcriptionEngine) == QLatin1String("batch") ? TranscriptionEngine::batch
                                                                               : TranscriptionEngine::realtime;
}

STTProvider Preferences::sttProvider() const
{
    return fromRawValue(string(SettingsKeys::sttProvider), STTProvider::qorCloud);
}

std::optional<QString> Preferences::inputDeviceUID() const
{
    const QString uid = string(SettingsKeys::inputDeviceUID);
    if (uid.isEmpty())
        return std::nullopt;
    return uid;
}

QString Preferences::cleanerContextNotes() const
{
    return string(SettingsKeys::cleanerContextNotes);
}

CleanupEngine Preferences::cleanerEngine() const
{
    return fromRawValue(string(SettingsKeys::cleanerEngine), CleanupEngine::grok);
}

QString Preferences::cleanerModel() const
{
    return string(SettingsKeys::cleanerModel, QStringLiteral("grok-4.3"));
}

QString Preferences::officeServerURL() const
{
    return string(SettingsKeys::officeServerURL, QString::fromUtf8(BuildConfig::officeServerURL));
}

QString Preferences::qorCloudURL() const
{
    return string(SettingsKeys::qorCloudURL, QString::fromUtf8(BuildConfig::qorCloudURL));
}

QString Preferences::supabaseURL() const
{
    return string(SettingsKeys::supabaseURL, QString::fromUtf8(BuildConfig::supabaseURL));
}

QString Preferences::supabasePublishableKey() const
{
    return string(SettingsKeys::supabasePublishableKey, QString::fromUtf8(BuildConfig::supabasePublishableKey));
}

std::optional<QString> Preferences::lastRunAppVersion() const
{
    const QVariant value = m_defaults.value(SettingsKeys::lastRunAppVersion);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

AppAppearance Preferences::appearance() const
{
    return fromRawValue(string(SettingsKeys::appearance), AppAppearance::system);
}

void Preferences::setTriggerKey(const TriggerKey &key)
{
    m_defaults.setValue(SettingsKeys::triggerKey, key.toJson());
}

void Preferences::setTriggerMode(TriggerMode mode)
{
    m_defaults.setValue(SettingsKeys::triggerMode, rawValue(mode));
}

void Preferences::setLanguageMode(LanguageMode mode)
{
    m_defaults.setValue(SettingsKeys::languageMode, rawValue(mode));
}

void Preferences::setCleanupLevel(CleanupLevel level)
{
    m_defaults.setValue(SettingsKeys::cleanupLevel, rawValue(level));
}

void Preferences::setSttProvider(STTProvider provider)
{
    m_defaults.setValue(SettingsKeys::sttProvider, rawValue(provider));
}

void Preferences::setTranscriptionEngine(TranscriptionEngine engine)
{
    m_defaults.setValue(SettingsKeys::transcriptionEngine, rawValue(engine));
}

void Preferences::setCleanerEngine(CleanupEngine engine)
{
    m_defaults.setValue(SettingsKeys::cleanerEngine, rawValue(engine));
}

void Preferences::setInputDeviceUID(const std::optional<QString> &uid)
{
    if (uid && !uid->isEmpty())
        m_defaults.setValue(SettingsKeys::inputDeviceUID, *uid);
    else
        m_defaults.remove(SettingsKeys::inputDeviceUID);
}

void Preferences::setLaunchAtLogin(bool enabled)
{
    m_defaults.setValue(SettingsKeys::launchAtLogin, enabled);
}

void Preferences::setLastRunAppVersion(const QString &version)
{
    m_defaults.setValue(SettingsKeys::lastRunAppVersion, version);
}

void Preferences::setAppearance(AppAppearance appearance)
{
    m_defaults.setValue(SettingsKeys::appearance, rawValue(appearance));
}

} // namespace murvane
