// Every settings key, one line each:
//   SETTING(Type, getter, setter, "key", default, Format)
//   SETTING_ENUM(...)  the same, for an enum declared in namespace murvane::<Type>Enum, which moc
//                      must see spelled out to give the property its QMetaEnum
// Format (SettingsFormats.h) is how the value is stored and read back; the default is what an
// absent, wrongly typed or unrecognised value reads as.
// No include guard: an includer defines SETTING (and SETTING_ENUM where it differs) and includes
// this file; both are undefined at its end.

#ifndef SETTING_ENUM
#define SETTING_ENUM SETTING
#endif

SETTING_ENUM(TriggerMode, triggerMode, setTriggerMode, "triggerMode", TriggerMode::holdToTalk, RawEnum)
SETTING(TriggerKey, triggerKey, setTriggerKey, "triggerKey", TriggerKey::leftOption(), TriggerKeyData)
SETTING_ENUM(LanguageMode, languageMode, setLanguageMode, "languageMode", LanguageMode::autoEn, RawEnum)
SETTING(QString, dictationLanguage, setDictationLanguage, "dictationLanguage", QStringLiteral("auto"), String)
SETTING_ENUM(CleanupLevel, cleanupLevel, setCleanupLevel, "cleanupLevel", CleanupLevel::light, CleanupLevelOrSwitch)
SETTING(bool, instantPipelineEnabled, setInstantPipelineEnabled, "instantPipelineEnabled", true, Boolean)
SETTING(bool, editLearningEnabled, setEditLearningEnabled, "editLearningEnabled", true, Boolean)
SETTING_ENUM(TranscriptionEngine, transcriptionEngine, setTranscriptionEngine, "transcriptionEngine",
             TranscriptionEngine::realtime, RawEnum)
SETTING_ENUM(STTProvider, sttProvider, setSttProvider, "sttProvider", STTProvider::qorCloud, RawEnum)
SETTING(std::optional<QString>, inputDeviceUID, setInputDeviceUID, "inputDeviceUID", std::nullopt, NonEmptyString)
SETTING(QString, cleanerContextNotes, setCleanerContextNotes, "cleanerContextNotes", QString(), String)
SETTING_ENUM(CleanupEngine, cleanerEngine, setCleanerEngine, "cleanerEngine", CleanupEngine::grok, RawEnum)
SETTING(QString, cleanerModel, setCleanerModel, "cleanerModel", QStringLiteral("grok-4.3"), String)
SETTING(QString, officeServerURL, setOfficeServerURL, "officeServerURL",
        QString::fromUtf8(BuildConfig::officeServerURL), String)
SETTING(QString, qorCloudURL, setQorCloudURL, "qorCloudURL", QString::fromUtf8(BuildConfig::qorCloudURL), String)
SETTING(QString, supabaseURL, setSupabaseURL, "supabaseURL", QString::fromUtf8(BuildConfig::supabaseURL), String)
SETTING(QString, supabasePublishableKey, setSupabasePublishableKey, "supabasePublishableKey",
        QString::fromUtf8(BuildConfig::supabasePublishableKey), String)
SETTING(bool, launchAtLogin, setLaunchAtLogin, "launchAtLogin", true, Boolean)
SETTING(std::optional<QString>, lastRunAppVersion, setLastRunAppVersion, "lastRunAppVersion", std::nullopt,
        OptionalString)
SETTING_ENUM(AppAppearance, appearance, setAppearance, "mrv.appearance", AppAppearance::system, RawEnum)

#undef SETTING_ENUM
#undef SETTING
