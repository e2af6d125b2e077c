// The settings the central state holds as its own properties, one line each, in the order they
// are read at start-up:
//   APP_SETTING(Type, getter, setter)       Preferences has a getter and setter of the same names
//   APP_SETTING_ENUM(Type, getter, setter)  the same, for an enum declared in namespace
//                                           murvane::<Type>Enum, which moc must see spelled out
// The dictation key (triggerKeyOption, customTriggerKeyCode) is held apart: both derive from the
// one stored "triggerKey".
// No include guard: an includer defines APP_SETTING (and APP_SETTING_ENUM where it differs) and
// includes this file; both are undefined at its end.

#ifndef APP_SETTING_ENUM
#define APP_SETTING_ENUM APP_SETTING
#endif

APP_SETTING_ENUM(TriggerMode, triggerMode, setTriggerMode)
APP_SETTING_ENUM(LanguageMode, languageMode, setLanguageMode)
APP_SETTING(QString, dictationLanguage, setDictationLanguage)
APP_SETTING_ENUM(CleanupLevel, cleanupLevel, setCleanupLevel)
APP_SETTING(bool, instantPipelineEnabled, setInstantPipelineEnabled)
APP_SETTING(bool, editLearningEnabled, setEditLearningEnabled)
APP_SETTING_ENUM(TranscriptionEngine, transcriptionEngine, setTranscriptionEngine)
APP_SETTING_ENUM(STTProvider, sttProvider, setSttProvider)
APP_SETTING(std::optional<QString>, inputDeviceUID, setInputDeviceUID)
APP_SETTING(QString, officeServerURL, setOfficeServerURL)
APP_SETTING(QString, qorCloudURL, setQorCloudURL)
APP_SETTING(QString, cleanerContextNotes, setCleanerContextNotes)
APP_SETTING_ENUM(CleanupEngine, cleanerEngine, setCleanerEngine)

#undef APP_SETTING_ENUM
#undef APP_SETTING
