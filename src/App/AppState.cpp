#include "App/AppState.h"

#include "Cleanup/CleanupQuotaGate.h"
#include "Corrections/CorrectionsEditor.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Transcription/Languages.h"

#include <QThread>

namespace murvane {

namespace {

const QString autoLanguage = QStringLiteral("auto");

template <typename T>
bool assignChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

OverlayState overlayState(DictationStateKind kind)
{
    switch (kind) {
    case DictationStateKind::idle:
        return OverlayState::idle;
    case DictationStateKind::recording:
        return OverlayState::recording;
    case DictationStateKind::processing:
        return OverlayState::processing;
    case DictationStateKind::success:
        return OverlayState::success;
    case DictationStateKind::noSpeech:
        return OverlayState::noSpeech;
    case DictationStateKind::error:
        return OverlayState::error;
    }
    return OverlayState::idle;
}

} // namespace

AppState::DataFiles AppState::DataFiles::in(const QString &folder)
{
    const auto file = [&](const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    return {file("corrections.json"),         file("snippets.json"),    file("history.json"),
            file("learned-vocabulary.json"), file("manual-hints.json"), file("correction-events.json")};
}

AppState::AppState(Preferences &preferences, Keychain keychain, LaunchAtLoginToggle &launchToggle,
                   const DataFiles &files, Services services, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_keychain(std::move(keychain))
    , m_launchToggle(launchToggle)
    , m_clock(std::move(services.clock))
{
    m_overlay = std::make_unique<OverlayController>(std::move(services.overlaySurfaces), services.overlayHideDelays);
    m_cleanupQuotaGate = std::make_shared<CleanupQuotaGate>();
    createMirrors();

    m_correctionEventStore = std::make_unique<CorrectionEventStore>(files.correctionEvents);
    m_auth = std::shared_ptr<AuthSession>(
        new AuthSession({m_preferences.supabaseURL(), m_preferences.supabasePublishableKey()}, m_keychain,
                        std::move(services.authClients), services.passwordResetPage),
        [](AuthSession *session) {
            // A cloud client's worker may drop the last reference: delete on the session's thread.
            if (session->thread() == QThread::currentThread())
                delete session;
            else
                session->deleteLater();
        });
    m_correctionsEditor = std::make_unique<CorrectionsEditor>(files.corrections);
    m_snippetsEditor = std::make_unique<CorrectionsEditor>(files.snippets);
    m_historyStore = std::make_unique<HistoryStore>(files.history, 500, m_clock);
    m_learnedStore = std::make_unique<LearnedVocabularyStore>(files.learnedVocabulary);
    m_hintsStore = std::make_unique<LearnedVocabularyStore>(files.manualHints);
    // Words learned by an earlier version's looser rules; only the learned list, never the user's own.
    m_learnedStore->dropLetterlessAndCommonTerms();

    refreshCorrectionRows();
    refreshSnippetRows();
    refreshHistoryEntries();
    refreshLearnedVocabulary();
    refreshManualHints();

    m_settings.triggerMode = m_preferences.triggerMode();
    const TriggerKeySelection selection = triggerKeySelection(m_preferences.triggerKey());
    m_triggerKeyOption = selection.option;
    m_customTriggerKeyCode = selection.customKeyCode;
#define APP_SETTING(Type, getter, setter) m_settings.getter = m_preferences.getter();
#include "App/AppStateSettings.h"
    refreshCorrectionEvents();
}

AppState::~AppState() = default;

QDateTime AppState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// --- The dictation state ---

void AppState::setState(const DictationState &state)
{
    const bool changed = !(m_state == state);
    m_state = state;
    if (changed)
        emit stateChanged();
    syncOverlay();
}

void AppState::setLiveCaption(const QString &caption)
{
    if (assignChanged(m_liveCaption, caption))
        emit liveCaptionChanged();
}

void AppState::setIsPaused(bool paused)
{
    if (assignChanged(m_isPaused, paused))
        emit isPausedChanged();
}

void AppState::syncOverlay()
{
    const OverlayState shown = overlayState(m_state.kind);
    if (m_state.kind != DictationStateKind::recording)
        m_overlayMeter.displayLevel = 0.0f; // the next take's waveform rises from rest
    OverlayController *overlay = m_overlay.get();
    postTo(overlay, [overlay, shown] { overlay->show(shown); });
}

void AppState::startRecording()
{
    if (m_state.kind != DictationStateKind::idle)
        return;
    setLiveCaption(QString());
    setState(DictationState::recording());
}

void AppState::finish(const FinishOutcome &outcome)
{
    if (m_state.kind != DictationStateKind::processing)
        return;
    switch (outcome.kind) {
    case FinishOutcome::Kind::success:
        setState(DictationState::success());
        break;
    case FinishOutcome::Kind::noSpeech:
        setState(DictationState::noSpeech());
        break;
    case FinishOutcome::Kind::error:
        setState(DictationState::error(outcome.message));
        setLiveCaption(outcome.message);
        ingestCaption(outcome.message);
        break;
    }
}

void AppState::ingestRMS(float rms)
{
    const double level = m_overlayMeter.push(rms);
    OverlayController *overlay = m_overlay.get();
    postTo(overlay, [overlay, level] { overlay->update(level); });
}

void AppState::ingestCaption(const QString &text)
{
    OverlayController *overlay = m_overlay.get();
    postTo(overlay, [overlay, text] { overlay->model().setCaption(text); });
}

void AppState::setLaunchAtLogin(bool enabled)
{
    const Status<QString> status = m_launchToggle.set(enabled);
    if (!status)
        Log::coordinator().error(QStringLiteral("Launch-at-login change failed: ") + status.error());
    m_preferences.setLaunchAtLogin(enabled);
}

// --- Settings: stored and announced only on a change, written through on every assignment ---

void AppState::settingWritten(STTProvider provider)
{
    const QString language = m_settings.dictationLanguage;
    if (language != autoLanguage && !Languages::supportedCodes(provider).contains(language))
        setDictationLanguage(autoLanguage);
}

#define APP_SETTING(Type, getter, setter)                             \
    void AppState::setter(const Type &value)                          \
    {                                                                 \
        const bool changed = assignChanged(m_settings.getter, held(value)); \
        m_preferences.setter(value);                                  \
        if (changed)                                                  \
            emit getter##Changed();                                   \
        settingWritten(value);                                        \
    }
#include "App/AppStateSettings.h"

void AppState::setTriggerKeyOption(TriggerKeyOption option)
{
    const bool changed = assignChanged(m_triggerKeyOption, option);
    m_preferences.setTriggerKey(resolvedTriggerKey());
    if (changed)
        emit triggerKeyOptionChanged();
}

void AppState::setCustomTriggerKeyCode(qint64 keyCode)
{
    const bool changed = assignChanged(m_customTriggerKeyCode, keyCode);
    // Kept for a later custom choice, stored only while custom is the choice.
    if (m_triggerKeyOption == TriggerKeyOption::custom)
        m_preferences.setTriggerKey(TriggerKey::functionKey(keyCode));
    if (changed)
        emit customTriggerKeyCodeChanged();
}

} // namespace murvane
