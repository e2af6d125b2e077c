#pragma once
// The central state of the running application: what the current take shows and whether the
// dictation key is watched (both set by the dictation coordinator alone), whether the provider can
// work, the pause switch, the
// live caption, the dictation key as the settings page chooses it, and the user's lists. Settings
// live in Preferences only; the state reads and writes them there, and reacts to their changes
// whoever made them. Main thread only.

#include "App/DictationState.h"
#include "App/KeyWatch.h"
#include "App/ProviderReadiness.h"
#include "Settings/TriggerKeyOption.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qqmlregistration.h>

#include <memory>

namespace murvane {

class AuthSession;
class CorrectionEventsModel;
class HistoryModel;
class LaunchAtLoginToggle;
class LearnedWordsModel;
class ManualWordsModel;
class Preferences;
class ReplacementsModel;
class ShortcutsModel;
class UserLists;

class AppState final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_DISABLE_COPY_MOVE(AppState)
    Q_MOC_INCLUDE("App/Lists/CorrectionEventsModel.h")
    Q_MOC_INCLUDE("App/Lists/HistoryModel.h")
    Q_MOC_INCLUDE("App/Lists/LearnedWordsModel.h")
    Q_MOC_INCLUDE("App/Lists/ManualWordsModel.h")
    Q_MOC_INCLUDE("App/Lists/ReplacementsModel.h")
    Q_MOC_INCLUDE("App/Lists/ShortcutsModel.h")
    Q_MOC_INCLUDE("Auth/AuthSession.h")
    Q_MOC_INCLUDE("Settings/Preferences.h")

    Q_PROPERTY(murvane::DictationStateEnum::DictationStateKind stateKind READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString liveCaption READ liveCaption NOTIFY liveCaptionChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
    Q_PROPERTY(murvane::KeyWatchEnum::KeyWatch keyWatch READ keyWatch NOTIFY keyWatchChanged)
    Q_PROPERTY(murvane::TriggerKeyOptionEnum::TriggerKeyOption triggerKeyOption READ triggerKeyOption WRITE
                   setTriggerKeyOption NOTIFY triggerKeyOptionChanged)
    Q_PROPERTY(qint64 customTriggerKeyCode READ customTriggerKeyCode WRITE setCustomTriggerKeyCode NOTIFY
                   customTriggerKeyCodeChanged)
    Q_PROPERTY(bool cleanupEnabled READ cleanupEnabled NOTIFY cleanupEnabledChanged)
    Q_PROPERTY(murvane::Preferences *preferences READ preferencesObject CONSTANT)
    Q_PROPERTY(murvane::AuthSession *auth READ authObject CONSTANT)
    Q_PROPERTY(murvane::HistoryModel *history READ historyObject CONSTANT)
    Q_PROPERTY(murvane::ReplacementsModel *replacements READ replacementsObject CONSTANT)
    Q_PROPERTY(murvane::ShortcutsModel *shortcuts READ shortcutsObject CONSTANT)
    Q_PROPERTY(murvane::LearnedWordsModel *learnedWords READ learnedWordsObject CONSTANT)
    Q_PROPERTY(murvane::ManualWordsModel *manualWords READ manualWordsObject CONSTANT)
    Q_PROPERTY(murvane::CorrectionEventsModel *correctionEvents READ correctionEventsObject CONSTANT)

public:
    // The user's lists outlive the state.
    AppState(Preferences &preferences, LaunchAtLoginToggle &launchToggle, std::shared_ptr<AuthSession> auth,
             const UserLists &lists, QObject *parent = nullptr);
    ~AppState() override;

    // --- What the current take shows ---
    DictationState state() const { return m_state; }
    // Announced only when it changes.
    void setState(const DictationState &state);
    DictationStateKind stateKind() const { return m_state.kind; }
    QString errorMessage() const { return m_state.message; }
    QString liveCaption() const { return m_liveCaption; }
    void setLiveCaption(const QString &caption);
    bool isPaused() const { return m_isPaused; }
    void setIsPaused(bool paused);
    // Whether the dictation key is watched (set by the coordinator); everywhere until it says.
    KeyWatch keyWatch() const { return m_keyWatch; }
    void setKeyWatch(KeyWatch watch);
    // Whether the chosen provider and clean-up engine can work (set by ProviderReadinessWatch);
    // ready until it says.
    const ProviderReadiness &providerReadiness() const { return m_providerReadiness; }
    void setProviderReadiness(const ProviderReadiness &readiness);
    // The take under way waits on a keyring unlock prompt one of its key reads raised (the
    // overlay keeps out of its way meanwhile). Set by the coordinator, which follows the takes.
    bool isUnlockPromptUp() const { return m_unlockPromptUp; }
    void setUnlockPromptUp(bool up);
    // A provider refused the key of `account` that a take sent (set by the coordinator; the
    // readiness says so until the keyring changes).
    void noteKeyRefused(const QString &account) { emit keyRefused(account); }

    // --- The dictation key, from the one stored "triggerKey" ---
    TriggerKeyOption triggerKeyOption() const;
    void setTriggerKeyOption(TriggerKeyOption option);
    // The function key a custom choice stands for: the stored one, or the one last chosen while
    // another key was in use (kept, not stored).
    qint64 customTriggerKeyCode() const;
    void setCustomTriggerKeyCode(qint64 keyCode);
    TriggerKey resolvedTriggerKey() const;

    bool cleanupEnabled() const;
    // Turns the login item on or off; the setting follows the choice even when that fails.
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);

    Preferences &preferences() const { return m_preferences; }
    LaunchAtLoginToggle &launchToggle() const { return m_launchToggle; }
    AuthSession &auth() const { return *m_auth; }
    // The session for holders that outlive a call (cloud clients ask it for tokens).
    const std::shared_ptr<AuthSession> &sharedAuth() const { return m_auth; }

    // --- The user's lists ---
    HistoryModel &history() const;
    ReplacementsModel &replacements() const;
    ShortcutsModel &shortcuts() const;
    LearnedWordsModel &learnedWords() const;
    ManualWordsModel &manualWords() const;
    CorrectionEventsModel &correctionEvents() const;

    // Manual words, then the replacement texts, then at most 30 learned words: trimmed, each once
    // ignoring case (the first kept), at most 80.
    QStringList allVocabulary() const;

signals:
    void stateChanged();
    void liveCaptionChanged();
    void isPausedChanged();
    void keyWatchChanged();
    void providerReadinessChanged();
    void unlockPromptUpChanged();
    void keyRefused(const QString &account);
    void triggerKeyOptionChanged();
    void customTriggerKeyCodeChanged();
    void cleanupEnabledChanged();

private:
    Preferences *preferencesObject() const { return &m_preferences; }
    AuthSession *authObject() const { return m_auth.get(); }
    HistoryModel *historyObject() const { return &history(); }
    ReplacementsModel *replacementsObject() const { return &replacements(); }
    ShortcutsModel *shortcutsObject() const { return &shortcuts(); }
    LearnedWordsModel *learnedWordsObject() const { return &learnedWords(); }
    ManualWordsModel *manualWordsObject() const { return &manualWords(); }
    CorrectionEventsModel *correctionEventsObject() const { return &correctionEvents(); }

    TriggerKeySelection triggerKeySelectionNow() const;
    void triggerKeyStored();
    void providerStored();
    void cleanupLevelStored();

    Preferences &m_preferences;
    LaunchAtLoginToggle &m_launchToggle;
    const std::shared_ptr<AuthSession> m_auth;
    const UserLists &m_lists;

    DictationState m_state;
    QString m_liveCaption;
    bool m_isPaused = false;
    KeyWatch m_keyWatch = KeyWatch::everywhere;
    ProviderReadiness m_providerReadiness;
    bool m_unlockPromptUp = false;
    // The code a custom choice comes back with while another key is stored.
    qint64 m_heldCustomKeyCode;
    // What the derived properties read when last announced, to announce only real changes.
    TriggerKeySelection m_seenTriggerKey;
    bool m_seenCleanupEnabled;
};

} // namespace murvane
