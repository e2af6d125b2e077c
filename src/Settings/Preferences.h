#pragma once
// Typed reading and writing of every settings key. Reads are lenient: an absent, wrongly typed or
// unrecognised value reads as the key's default. Nothing is cached; every read asks the store.

#include "Settings/CleanupEngine.h"
#include "Settings/CleanupLevel.h"
#include "Settings/LanguageMode.h"
#include "Settings/TriggerKey.h"
#include "Settings/TriggerMode.h"
#include "Settings/SidebarSection.h"
#include "Settings/SettingsStore.h"
#include "Settings/STTProvider.h"

#include <optional>

namespace murvane {

namespace SettingsKeys {
inline const QString triggerMode = QStringLiteral("triggerMode");
inline const QString triggerKey = QStringLiteral("triggerKey");
inline const QString languageMode = QStringLiteral("languageMode");
inline const QString dictationLanguage = QStringLiteral("dictationLanguage");
inline const QString cleanupLevel = QStringLiteral("cleanupLevel");
inline const QString cleanupEnabled = QStringLiteral("cleanupEnabled");
inline const QString instantPipelineEnabled = QStringLiteral("instantPipelineEnabled");
inline const QString editLearningEnabled = QStringLiteral("editLearningEnabled");
inline const QString transcriptionEngine = QStringLiteral("transcriptionEngine");
inline const QString sttProvider = QStringLiteral("sttProvider");
inline const QString inputDeviceUID = QStringLiteral("inputDeviceUID");
inline const QString cleanerContextNotes = QStringLiteral("cleanerContextNotes");
inline const QString cleanerEngine = QStringLiteral("cleanerEngine");
inline const QString cleanerModel = QStringLiteral("cleanerModel");
inline const QString officeServerURL = QStringLiteral("officeServerURL");
inline const QString qorCloudURL = QStringLiteral("qorCloudURL");
inline const QString supabaseURL = QStringLiteral("supabaseURL");
inline const QString supabasePublishableKey = QStringLiteral("supabasePublishableKey");
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
inline const QString lastRunAppVersion = QStringLiteral("lastRunAppVersion");
inline const QString appearance = QStringLiteral("mrv.appearance");
} // namespace SettingsKeys

class Preferences final {
public:
    explicit Preferences(SettingsStore &defaults) : m_defaults(defaults) {}

    SettingsStore &defaults() const { return m_defaults; }

    // Readers
    bool launchAtLogin() const;
    TriggerMode triggerMode() const;
    TriggerKey triggerKey() const;
    LanguageMode languageMode() const;
    QString dictationLanguage() const;
    CleanupLevel cleanupLevel() const;
    bool instantPipelineEnabled() const;
    bool editLearningEnabled() const;
    TranscriptionEngine transcriptionEngine() const;
    STTProvider sttProvider() const;
    std::optional<QString> inputDeviceUID() const;
    QString cleanerContextNotes() const;
    CleanupEngine cleanerEngine() const;
    QString cleanerModel() const;
    QString officeServerURL() const;
    QString qorCloudURL() const;
    QString supabaseURL() const;
    QString supabasePublishableKey() const;
    std::optional<QString> lastRunAppVersion() const;
    AppAppearance appearance() const;

    // Writers
    void setTriggerKey(const TriggerKey &key);
    void setTriggerMode(TriggerMode mode);
    void setLanguageMode(LanguageMode mode);
    void setCleanupLevel(CleanupLevel level);
    void setSttProvider(STTProvider provider);
    void setTranscriptionEngine(TranscriptionEngine engine);
    void setCleanerEngine(CleanupEngine engine);
    // A non-empty id is stored; none or an empty one removes the key.
    void setInputDeviceUID(const std::optional<QString> &uid);
    void setLaunchAtLogin(bool enabled);
    void setLastRunAppVersion(const QString &version);
    void setAppearance(AppAppearance appearance);

    // The lenient rules shared by the readers above.
    QString string(const QString &key, const QString &fallback = {}) const;
    // A stored Boolean (or the number 0 or 1) as itself; anything else as the fallback.
    std::optional<bool> storedBool(const QString &key) const;
    bool boolean(const QString &key, bool fallback) const { return storedBool(key).value_or(fallback); }

private:
    SettingsStore &m_defaults;
};

} // namespace murvane
