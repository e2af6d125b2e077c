/*
 * Copies the preferences one take needs into a plain value, then derives from that copy alone the
 * language the transcription gets, the clean-up mode, level and style, the key terms and whether
 * the take streams.
 */
#include "App/TakeSettings.h"

#include "Settings/Preferences.h"
#include "Transcription/KeytermBuilder.h"

namespace murvane {

namespace {

constexpr int keytermLimit = 50;
// The dictation language value that means detect, compared in both languageSettings and
// effectiveMode.
const QString automatic = QStringLiteral("auto");

} // namespace

// The vocabulary and tone come from the caller, not the preferences; `take` is not set here and
// stays 0.
TakeSettings TakeSettings::of(const Preferences &preferences, QStringList vocabulary, AppToneCategory tone)
{
    TakeSettings settings;
    settings.provider = preferences.sttProvider();
    settings.transcriptionEngine = preferences.transcriptionEngine();
    settings.dictationLanguage = preferences.dictationLanguage();
    settings.languageMode = preferences.languageMode();
    settings.cleanupLevel = preferences.cleanupLevel();
    settings.cleanerEngine = preferences.cleanerEngine();
    settings.cleanerModel = preferences.cleanerModel();
    settings.vocabulary = std::move(vocabulary);
    settings.notes = preferences.cleanerContextNotes();
    settings.officeServerURL = preferences.officeServerURL();
    settings.qorCloudURL = preferences.qorCloudURL();
    settings.instantPipelineEnabled = preferences.instantPipelineEnabled();
    settings.tone = tone;
    return settings;
}

STTLanguageSettings TakeSettings::languageSettings() const
{
    // A chosen language wins over the stored mode and never translates: "hi" with mode autoEn
    // gives {"hi", false}.
    if (dictationLanguage != automatic)
        return {dictationLanguage, false};
    switch (languageMode) {
    case LanguageMode::autoEn:
        return {automatic, true};
    case LanguageMode::en:
        return {QStringLiteral("en"), false};
    case LanguageMode::hi:
        return {QStringLiteral("hi"), false};
    case LanguageMode::hiEn:
        return {QStringLiteral("hi"), true};
    case LanguageMode::sameLanguage:
        break;
    }
    // sameLanguage, and any mode the switch does not name, ends here as {"auto", false}.
    return {automatic, false};
}

LanguageMode TakeSettings::effectiveMode() const
{
    if (dictationLanguage == automatic)
        return languageMode;
    if (dictationLanguage == QLatin1String("en"))
        return LanguageMode::en;
    if (dictationLanguage == QLatin1String("hi"))
        return LanguageMode::hi;
    // Any other chosen language, for example "de", gives sameLanguage whatever the stored mode is.
    return LanguageMode::sameLanguage;
}

CleanupLevel TakeSettings::resolvedCleanupLevel() const
{
    // qorCloud gives off whatever level is stored; every other provider keeps the stored level.
    return provider == STTProvider::qorCloud ? CleanupLevel::off : cleanupLevel;
}

CleanerStyle TakeSettings::style() const
{
    return tone == AppToneCategory::code ? CleanerStyle::technical : CleanerStyle::simple;
}

QStringList TakeSettings::keyterms() const
{
    return KeytermBuilder::build(vocabulary, keytermLimit);
}

bool TakeSettings::streams() const
{
    // True only for grok or deepgram on the realtime engine; any other provider or engine gives
    // false.
    return (provider == STTProvider::grok || provider == STTProvider::deepgram)
        && transcriptionEngine == TranscriptionEngine::realtime;
}

} // namespace murvane
