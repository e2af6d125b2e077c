#pragma once
// What one take reads of the settings, copied on the main thread when the take starts, so the
// provider, path and clean-up choices can run anywhere without touching the settings again.

#include "Cleanup/AppToneCategory.h"
#include "Cleanup/CleanerStyle.h"
#include "Settings/CleanupEngine.h"
#include "Settings/CleanupLevel.h"
#include "Settings/LanguageMode.h"
#include "Settings/STTProvider.h"
#include "Transcription/STTLanguageSettings.h"

#include <QString>
#include <QStringList>

namespace murvane {

class Preferences;

struct TakeSettings {
    STTProvider provider = STTProvider::qorCloud;
    TranscriptionEngine transcriptionEngine = TranscriptionEngine::realtime;
    QString dictationLanguage = QStringLiteral("auto");
    LanguageMode languageMode = LanguageMode::autoEn;
    CleanupLevel cleanupLevel = CleanupLevel::light;
    CleanupEngine cleanerEngine = CleanupEngine::grok;
    QString cleanerModel = QStringLiteral("grok-4.3");
    QStringList vocabulary; // AppState::allVocabulary()
    QString notes;
    QString officeServerURL;
    QString qorCloudURL;
    bool instantPipelineEnabled = true;
    AppToneCategory tone = AppToneCategory::general; // of the application in front at the start
    qint64 take = 0; // which take these are for (the coordinator's generation)

    // Main thread.
    static TakeSettings of(const Preferences &preferences, QStringList vocabulary, AppToneCategory tone);

    // The language the transcription clients get: a chosen language as it is; "auto" by the
    // stored mode ("auto-en" and "hi-en" also translate to English).
    STTLanguageSettings languageSettings() const;
    // The mode the clean-up gets: "auto" keeps the stored mode, "en" and "hi" give theirs, any
    // other language `sameLanguage`.
    LanguageMode effectiveMode() const;
    // What the clean-up step runs at: off for the maker's cloud, which cleans on the server.
    CleanupLevel resolvedCleanupLevel() const;
    // `technical` for code editors and terminals.
    CleanerStyle style() const;
    // At most 50 terms for the live connections.
    QStringList keyterms() const;
    bool streams() const;

    bool operator==(const TakeSettings &) const = default;
};

} // namespace murvane
