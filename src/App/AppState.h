#pragma once
// The one observable model of the running application: the dictation state the overlay, the tray
// and the home page show, the pause switch, the live caption, and the settings the screens and the
// coordinator change, each written through to the settings store on every assignment. It owns what
// lives as long as the application (the overlay controller and its level meter, the clean-up
// back-off gate, the sign-in session, the rule editors and the data stores) and keeps a mirror of
// each stored list for the screens. Main thread only; no reload from the settings store after
// creation.

#include "App/DictationState.h"
#include "App/FinishOutcome.h"
#include "App/OverlayController.h"
#include "App/OverlayLevelMeter.h"
#include "Auth/AuthSession.h"
#include "Corrections/CorrectionRow.h"
#include "History/HistoryEntry.h"
#include "Learning/CorrectionEvent.h"
#include "Learning/ObservedCorrection.h"
#include "Settings/CleanupEngine.h"
#include "Settings/CleanupLevel.h"
#include "Settings/LanguageMode.h"
#include "Settings/STTProvider.h"
#include "Settings/TriggerKey.h"
#include "Settings/TriggerKeyOption.h"
#include "Settings/TriggerMode.h"
#include "Support/KeychainStore.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class CleanupQuotaGate;
class CorrectionEventStore;
class CorrectionsEditor;
class HistoryStore;
class LaunchAtLoginToggle;
class LearnedVocabularyStore;
class Preferences;
class RoleFilterModel;
template <typename T>
class MirrorList;

class AppState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppState)

    Q_PROPERTY(murvane::DictationStateEnum::DictationStateKind stateKind READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString liveCaption READ liveCaption WRITE setLiveCaption NOTIFY liveCaptionChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
    Q_PROPERTY(murvane::TriggerKeyOptionEnum::TriggerKeyOption triggerKeyOption READ triggerKeyOption WRITE
                   setTriggerKeyOption NOTIFY triggerKeyOptionChanged)
    Q_PROPERTY(qint64 customTriggerKeyCode READ customTriggerKeyCode WRITE setCustomTriggerKeyCode NOTIFY
                   customTriggerKeyCodeChanged)
    Q_PROPERTY(bool cleanupEnabled READ cleanupEnabled NOTIFY cleanupLevelChanged)
    Q_PROPERTY(murvane::OverlayController *overlay READ overlayObject CONSTANT)
    Q_PROPERTY(murvane::AuthSession *auth READ authObject CONSTANT)
    // The mirrored lists as list models, and the corrections waiting for review.
    Q_PROPERTY(QAbstractListModel *correctionRowsModel READ correctionRowsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *snippetRowsModel READ snippetRowsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *historyEntriesModel READ historyEntriesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *learnedVocabularyModel READ learnedVocabularyModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *manualHintsModel READ manualHintsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *correctionEventsModel READ correctionEventsModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel *pendingCorrectionEventsModel READ pendingCorrectionEventsModel CONSTANT)

public:
    using Clock = std::function<QDateTime()>;

    // The data files; DataFiles::in() names them in the data folder.
    struct DataFiles {
        QString corrections;
        QString snippets;
        QString history;
        QString learnedVocabulary;
        QString manualHints;
        QString correctionEvents;

        static DataFiles in(const QString &folder);
    };

    // What the state builds its long-lived objects with.
    struct Services {
        AuthSession::ClientFactory authClients;
        QString passwordResetPage;
        OverlaySurfaceFactory overlaySurfaces;
        OverlayController::HideDelays overlayHideDelays;
        Clock clock; // empty: the system clock
    };

    AppState(Preferences &preferences, Keychain keychain, LaunchAtLoginToggle &launchToggle, const DataFiles &files,
             Services services, QObject *parent = nullptr);
    ~AppState() override;

    // --- The dictation state ---
    DictationState state() const { return m_state; }
    // Unguarded; every assignment, equal or not, reaches the overlay.
    void setState(const DictationState &state);
    DictationStateKind stateKind() const { return m_state.kind; }
    QString errorMessage() const { return m_state.message; }
    QString liveCaption() const { return m_liveCaption; }
    void setLiveCaption(const QString &caption);
    bool isPaused() const { return m_isPaused; }
    void setIsPaused(bool paused);

    // From idle only.
    void startRecording();
    // From processing only: a late or repeated outcome is ignored.
    void finish(const FinishOutcome &outcome);
    // One microphone level reading (recorder scale, 0…1) for the overlay's waveform.
    void ingestRMS(float rms);
    // A streaming caption for the overlay; liveCaption is the caller's to set.
    void ingestCaption(const QString &text);
    // Turns the login item on or off; the setting follows the choice even when that fails.
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);

    // --- Settings (AppStateSettings.h), each a property with its change signal ---
#define MURVANE_APP_SETTING_MEMBERS(Type, getter, setter) \
    Type getter() const { return m_settings.getter; }      \
    void setter(const Type &value);                        \
    Q_SIGNAL void getter##Changed();
#define APP_SETTING(Type, getter, setter)                                   \
    Q_PROPERTY(Type getter READ getter WRITE setter NOTIFY getter##Changed) \
    MURVANE_APP_SETTING_MEMBERS(Type, getter, setter)
#define APP_SETTING_ENUM(Type, getter, setter)                                                   \
    Q_PROPERTY(murvane::Type##Enum::Type getter READ getter WRITE setter NOTIFY getter##Changed) \
    MURVANE_APP_SETTING_MEMBERS(Type, getter, setter)
#include "App/AppStateSettings.h"
#undef MURVANE_APP_SETTING_MEMBERS

    TriggerKeyOption triggerKeyOption() const { return m_triggerKeyOption; }
    void setTriggerKeyOption(TriggerKeyOption option);
    // The function key a custom choice stands for; stored only while the option is custom.
    qint64 customTriggerKeyCode() const { return m_customTriggerKeyCode; }
    void setCustomTriggerKeyCode(qint64 keyCode);
    TriggerKey resolvedTriggerKey() const { return triggerKey(m_triggerKeyOption, m_customTriggerKeyCode); }
    bool cleanupEnabled() const { return cleanupLevel() != CleanupLevel::off; }

    // --- What the state owns ---
    Preferences &preferences() const { return m_preferences; }
    const Keychain &keychain() const { return m_keychain; }
    LaunchAtLoginToggle &launchToggle() const { return m_launchToggle; }
    OverlayController &overlay() const { return *m_overlay; }
    AuthSession &auth() const { return *m_auth; }
    // The session for holders that outlive a call (cloud clients ask it for tokens).
    const std::shared_ptr<AuthSession> &sharedAuth() const { return m_auth; }
    const std::shared_ptr<CleanupQuotaGate> &cleanupQuotaGate() const { return m_cleanupQuotaGate; }
    HistoryStore &historyStore() const { return *m_historyStore; }

    // --- The user's data: mirrors of the stores, changed only through the operations below ---
    const QList<CorrectionRow> &correctionRows() const;
    const QList<CorrectionRow> &snippetRows() const;
    const QList<HistoryEntry> &historyEntries() const;
    const QStringList &learnedVocabulary() const;
    const QStringList &manualHints() const;
    const QList<CorrectionEvent> &correctionEvents() const;

    // Manual words, then the replacement texts, then at most 30 learned words: trimmed, each once
    // ignoring case (the first kept), at most 80.
    QStringList allVocabulary() const;
    QList<CorrectionEvent> pendingCorrectionEvents() const;

    void ingestObservedCorrections(const QList<ObservedCorrection> &corrections, const std::optional<QString> &appName);
    // A duration of 0 or less is stored as none.
    void appendHistory(const QString &text, double durationSeconds, const std::optional<QString> &rawText);
    Q_INVOKABLE void updateHistoryEntry(const QUuid &id, const QString &text);
    Q_INVOKABLE void removeHistoryEntry(const QUuid &id);
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void addHint(const QString &term);
    Q_INVOKABLE void removeHint(const QString &term);
    Q_INVOKABLE void removeLearnedTerm(const QString &term);
    Q_INVOKABLE void addCorrection(const QString &find, const QString &replace);
    Q_INVOKABLE void removeCorrection(const QString &find);
    Q_INVOKABLE void addSnippet(const QString &phrase, const QString &expansion);
    Q_INVOKABLE void removeSnippet(const QString &phrase);
    void acceptCorrectionEvent(const CorrectionEvent &event);
    void dismissCorrectionEvent(const CorrectionEvent &event);
    // The same for the event with that id; nothing when none has it.
    Q_INVOKABLE void acceptCorrectionEvent(const QUuid &id);
    Q_INVOKABLE void dismissCorrectionEvent(const QUuid &id);

    QAbstractListModel *correctionRowsModel() const;
    QAbstractListModel *snippetRowsModel() const;
    QAbstractListModel *historyEntriesModel() const;
    QAbstractListModel *learnedVocabularyModel() const;
    QAbstractListModel *manualHintsModel() const;
    QAbstractListModel *correctionEventsModel() const;
    QAbstractItemModel *pendingCorrectionEventsModel() const;

signals:
    void stateChanged();
    void liveCaptionChanged();
    void isPausedChanged();
    void triggerKeyOptionChanged();
    void customTriggerKeyCodeChanged();
    void correctionRowsChanged();
    void snippetRowsChanged();
    void historyEntriesChanged();
    void learnedVocabularyChanged();
    void manualHintsChanged();
    void correctionEventsChanged();

private:
    struct Settings {
#define APP_SETTING(Type, getter, setter) Type getter;
#include "App/AppStateSettings.h"
    };

    OverlayController *overlayObject() const { return m_overlay.get(); }
    AuthSession *authObject() const { return m_auth.get(); }
    QDateTime now() const;
    void createMirrors();
    void syncOverlay();
    // What a setting's assignment does after the write: only choosing a provider does more (a
    // dictation language it cannot take goes back to "auto").
    template <typename T>
    void settingWritten(const T &)
    {
    }
    void settingWritten(STTProvider provider);
    // How a setting is held: an empty device id is no pinned device, as it is in the store.
    template <typename T>
    static T held(const T &value)
    {
        return value;
    }
    static std::optional<QString> held(const std::optional<QString> &value)
    {
        return value && value->isEmpty() ? std::nullopt : value;
    }
    void relearnVocabulary();
    // Replaces a mirror's list; announces it only when it differs.
    template <typename T>
    void refresh(MirrorList<T> *mirror, const QList<T> &items, void (AppState::*changed)());
    void refreshCorrectionRows();
    void refreshSnippetRows();
    void refreshHistoryEntries();
    void refreshLearnedVocabulary();
    void refreshManualHints();
    void refreshCorrectionEvents();

    Preferences &m_preferences;
    const Keychain m_keychain;
    LaunchAtLoginToggle &m_launchToggle;
    const Clock m_clock;

    DictationState m_state;
    QString m_liveCaption;
    bool m_isPaused = false;
    OverlayLevelMeter m_overlayMeter;
    Settings m_settings;
    TriggerKeyOption m_triggerKeyOption = TriggerKeyOption::leftOption;
    qint64 m_customTriggerKeyCode = defaultCustomTriggerKeyCode;

    std::unique_ptr<OverlayController> m_overlay;
    std::shared_ptr<CleanupQuotaGate> m_cleanupQuotaGate;
    std::unique_ptr<CorrectionEventStore> m_correctionEventStore;
    std::shared_ptr<AuthSession> m_auth;
    std::unique_ptr<CorrectionsEditor> m_correctionsEditor;
    std::unique_ptr<CorrectionsEditor> m_snippetsEditor;
    std::unique_ptr<HistoryStore> m_historyStore;
    std::unique_ptr<LearnedVocabularyStore> m_learnedStore;
    std::unique_ptr<LearnedVocabularyStore> m_hintsStore;

    // The mirrors, each held by its list model (children of this object).
    MirrorList<CorrectionRow> *m_correctionRows;
    MirrorList<CorrectionRow> *m_snippetRows;
    MirrorList<HistoryEntry> *m_historyEntries;
    MirrorList<QString> *m_learnedVocabulary;
    MirrorList<QString> *m_manualHints;
    MirrorList<CorrectionEvent> *m_correctionEvents;
    RoleFilterModel *m_pendingCorrectionEvents;
};

} // namespace murvane
