/*
 * Keeps the running app's shared state: what the current take shows, with each setter announcing
 * only a real change, and the dictation key as read from the one stored trigger key in
 * Preferences. The constructor connects three Preferences change signals, so whoever writes those
 * settings also updates the derived announcements, the language fallback and the clean-up flag. A
 * custom key code is held in memory while another option is stored. The list accessors forward to
 * the UserLists passed in.
 */
#include "App/AppState.h"

#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/UserLists.h"
#include "Auth/AuthSession.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Support/Log.h"
#include "Transcription/KeytermBuilder.h"
#include "Transcription/Languages.h"

namespace murvane {

namespace {

const QString autoLanguage = QStringLiteral("auto");
// How many learned words the vocabulary takes; the whole is cut at this plus 50.
constexpr int learnedVocabularyCap = 30;

} // namespace

// Members are built in their declared order. m_seenTriggerKey must come after m_heldCustomKeyCode
// because triggerKeySelectionNow reads the held code, and swapping their declarations would make
// it read that code before it is set.
AppState::AppState(Preferences &preferences, LaunchAtLoginToggle &launchToggle, std::shared_ptr<AuthSession> auth,
                   const UserLists &lists, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_launchToggle(launchToggle)
    , m_auth(std::move(auth))
    , m_lists(lists)
    , m_heldCustomKeyCode(triggerKeySelection(preferences.triggerKey()).customKeyCode)
    , m_seenTriggerKey(triggerKeySelectionNow())
    , m_seenCleanupEnabled(cleanupEnabled())
{
    // Whoever wrote the setting: a page, the tray menu, the take, a test.
    connect(&m_preferences, &Preferences::triggerKeyChanged, this, &AppState::triggerKeyStored);
    connect(&m_preferences, &Preferences::sttProviderChanged, this, &AppState::providerStored);
    connect(&m_preferences, &Preferences::cleanupLevelChanged, this, &AppState::cleanupLevelStored);
}

AppState::~AppState() = default;

// --- What the current take shows ---

void AppState::setState(const DictationState &state)
{
    // Equal states return early, so repeated sets send no stateChanged; the other setters below
    // follow the same rule.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void AppState::setLiveCaption(const QString &caption)
{
    if (m_liveCaption == caption)
        return;
    m_liveCaption = caption;
    emit liveCaptionChanged();
}

void AppState::setIsPaused(bool paused)
{
    if (m_isPaused == paused)
        return;
    m_isPaused = paused;
    emit isPausedChanged();
}

void AppState::setKeyWatch(KeyWatch watch)
{
    if (m_keyWatch == watch)
        return;
    m_keyWatch = watch;
    emit keyWatchChanged();
}

void AppState::setProviderReadiness(const ProviderReadiness &readiness)
{
    if (m_providerReadiness == readiness)
        return;
    m_providerReadiness = readiness;
    emit providerReadinessChanged();
}

void AppState::setUnlockPromptUp(bool up)
{
    if (up == m_unlockPromptUp)
        return;
    m_unlockPromptUp = up;
    emit unlockPromptUpChanged();
}

// --- The dictation key ---

TriggerKeySelection AppState::triggerKeySelectionNow() const
{
    // The stored key decides the option, and for any option but custom the code is replaced by the
    // held one: for example, another option stored while code 5 is held reads as that option with
    // code 5.
    TriggerKeySelection selection = triggerKeySelection(m_preferences.triggerKey());
    if (selection.option != TriggerKeyOption::custom)
        selection.customKeyCode = m_heldCustomKeyCode;
    return selection;
}

TriggerKeyOption AppState::triggerKeyOption() const
{
    return triggerKeySelectionNow().option;
}

qint64 AppState::customTriggerKeyCode() const
{
    return triggerKeySelectionNow().customKeyCode;
}

TriggerKey AppState::resolvedTriggerKey() const
{
    return m_preferences.triggerKey();
}

// The write goes only to Preferences; the option and code signals come from triggerKeyStored once
// Preferences announces the change.
void AppState::setTriggerKeyOption(TriggerKeyOption option)
{
    // Custom stores the function key with the code last held.
    m_preferences.setTriggerKey(triggerKey(option, customTriggerKeyCode()));
}

void AppState::setCustomTriggerKeyCode(qint64 keyCode)
{
    // The held code is set first so both branches see it. Outside custom nothing is stored and no
    // Preferences signal follows, so triggerKeyStored is called directly: with 5 held and 7 set,
    // it sees the code move and emits customTriggerKeyCodeChanged.
    m_heldCustomKeyCode = keyCode;
    // Stored only while custom is the choice; kept for a later custom choice otherwise.
    if (triggerKeyOption() == TriggerKeyOption::custom)
        m_preferences.setTriggerKey(TriggerKey::functionKey(keyCode));
    else
        triggerKeyStored();
}

void AppState::triggerKeyStored()
{
    const TriggerKeySelection now = triggerKeySelectionNow();
    // A stored function key is the code held from now on, for when another key is chosen.
    m_heldCustomKeyCode = now.customKeyCode;
    // std::exchange records the new selection as seen and returns the previous one, so each signal
    // fires only for the part that differs.
    const TriggerKeySelection before = std::exchange(m_seenTriggerKey, now);
    if (now.option != before.option)
        emit triggerKeyOptionChanged();
    if (now.customKeyCode != before.customKeyCode)
        emit customTriggerKeyCodeChanged();
}

// --- Reactions to stored settings ---

void AppState::providerStored()
{
    // A dictation language the new provider cannot take goes back to "auto".
    const QString language = m_preferences.dictationLanguage();
    // The check uses the provider now stored, and auto itself is never tested against the
    // provider's codes.
    if (language != autoLanguage && !Languages::supportedCodes(m_preferences.sttProvider()).contains(language))
        m_preferences.setDictationLanguage(autoLanguage);
}

bool AppState::cleanupEnabled() const
{
    return m_preferences.cleanupLevel() != CleanupLevel::off;
}

void AppState::cleanupLevelStored()
{
    // Only a move to or from off is announced; changing between two levels that are both on emits
    // nothing.
    const bool enabled = cleanupEnabled();
    if (enabled == m_seenCleanupEnabled)
        return;
    m_seenCleanupEnabled = enabled;
    emit cleanupEnabledChanged();
}

void AppState::setLaunchAtLogin(bool enabled)
{
    // The login item is changed first; a failure is only logged, and the preference is still
    // written.
    const Status<QString> status = m_launchToggle.set(enabled);
    if (!status)
        Log::coordinator().error(QStringLiteral("Launch-at-login change failed: ") + status.error());
    m_preferences.setLaunchAtLogin(enabled);
}

// --- The user's lists ---

HistoryModel &AppState::history() const { return m_lists.history(); }
ReplacementsModel &AppState::replacements() const { return m_lists.replacements(); }
ShortcutsModel &AppState::shortcuts() const { return m_lists.shortcuts(); }
LearnedWordsModel &AppState::learnedWords() const { return m_lists.learnedWords(); }
ManualWordsModel &AppState::manualWords() const { return m_lists.manualWords(); }
CorrectionEventsModel &AppState::correctionEvents() const { return m_lists.correctionEvents(); }

QStringList AppState::allVocabulary() const
{
    // Manual terms come first, then replacement texts in row order, both ahead of the learned
    // words, of which at most learnedVocabularyCap are passed on.
    QStringList manual = manualWords().terms();
    for (const CorrectionRow &row : replacements().rows())
        manual.append(row.replace);
    return KeytermBuilder::combined(manual, learnedWords().terms(), learnedVocabularyCap);
}

} // namespace murvane
