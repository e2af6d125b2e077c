#pragma once
// Owns one take from the moment the dictation key goes down until its text is pasted (or the take
// ends as no speech, an error or a cancel) and the outcome has been shown. A state machine on the
// main thread whose phase is the take's one state: what the views show (AppState's state) is
// derived from it here. The provider work and the clean-up run elsewhere, and every result comes
// back here queued and is dropped unless it still belongs to the current take (the generation
// counter).
//
// The implementation is in five files: this one's .cpp (wiring, phases, outcomes),
// DictationCoordinatorStart.cpp (starting, stopping and cancelling), DictationCoordinatorInstant.cpp
// (the instant path), DictationCoordinatorFinish.cpp (from the recorded take to the paste) and
// DictationCoordinatorVerdict.cpp (what became of each pasted text).

#include "App/PipelineResult.h"
#include "App/ProviderFactory.h"
#include "App/TakeSettings.h"
#include "Audio/AudioRecorderError.h"
#include "Instant/CloudInstantFactory.h"
#include "Injection/TextPasting.h"
#include "Instant/InstantPipelineSession.h"
#include "Support/MainActorStallProbe.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "App/DictationState.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace murvane {

class PostBox;

class AppState;
class AudioRecorder;
class ChunkRelay;
class CorrectionsApplying;
class CorrectionsStore;
class EditLearningMonitor;
class ErrorBox;
class FocusedTextReader;
class KeyboardHolding;
class FrontmostApplicationSource;
class HotkeyMonitor;
class KeyPath;
class PasteContinuity;
class PasteContinuityObservers;
class PermissionsManager;
class SegmentLane;
class SerialQueue;
class SoundPlayer;
class TextPasting;
class TranscriptionPipeline;
struct DictationState;

class DictationCoordinator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationCoordinator)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)

public:
    enum class Phase {
        idle,      // no take: a press starts one
        arming,    // Alt went down: recording, but not yet shown (it may still be a shortcut)
        recording, // the take records and the overlay shows it
        stopping,  // the key is up; the capture thread is handing over the last audio
        finishing, // the transcript, the clean-up or the paste is under way
        succeeded, // the outcome shows for a moment; then idle
        noSpeech,
        failed,    // with the message the user sees
    };
    Q_ENUM(Phase)

    struct Timings {
        // How long Alt must be held alone before the take shows: a shortcut is quicker.
        std::chrono::milliseconds arming{150};
        std::chrono::milliseconds successShown{1000};
        std::chrono::milliseconds noSpeechShown{1200};
        std::chrono::milliseconds errorShown{3000};
        std::chrono::milliseconds resetSlack{50};
        // How long a prompt the take's read raised may stay on screen once answered: its window
        // goes a moment after the keyring has the answer.
        std::chrono::milliseconds answeredPromptGoes{2000};
        CloudInstantFactory::Timing instant;
    };

    // What the coordinator works with; the composition root owns all of it, and it outlives the
    // coordinator.
    struct Services {
        AppState *appState = nullptr;
        PermissionsManager *permissions = nullptr;
        AudioRecorder *recorder = nullptr;
        SoundPlayer *sounds = nullptr;
        HotkeyMonitor *hotkey = nullptr;
        std::shared_ptr<TextPasting> paster;
        std::shared_ptr<PasteContinuity> pasteContinuity;
        // Mouse presses: one while Alt may still be a shortcut makes it a chord (Alt+drag).
        PasteContinuityObservers *userActivity = nullptr;
        // The live rule stores; each take works on frozen copies.
        CorrectionsStore *replacements = nullptr;
        CorrectionsStore *shortcuts = nullptr;
        std::shared_ptr<FrontmostApplicationSource> frontmostApplications;
        std::shared_ptr<FocusedTextReader> focusedTextReader;
        std::shared_ptr<KeyboardHolding> keyboardHolders;
        MainActorStallProbe *stallProbe = nullptr;
        ProviderServices providers;
        Timings timings;
    };

    explicit DictationCoordinator(Services services, QObject *parent = nullptr);
    ~DictationCoordinator() override;

    // Pushes the dictation key into the monitor, refreshes the permissions and starts the key
    // source when keys can be watched. Returns whether it runs; may be called again.
    bool activate();
    bool isActive() const { return m_isActive; }
    // At quit: no take starts any more, and one under way is dropped (a text already handed to
    // the paster is still pasted there). Its workers own what they use and end by themselves.
    void shutDown();
    // A take is recording, being transcribed or finishing: what a quit drops.
    bool hasTakeUnderWay() const;

    Phase phase() const { return m_phase; }
    // What the views show of the phase: idle while arming, processing while stopping or
    // finishing, the outcome while it shows.
    DictationState shownState() const;
    qint64 generation() const { return m_generation; }
    double lastRecordingDuration() const { return m_lastRecordingDuration; }
    EditLearningMonitor &editLearning() const { return *m_editLearning; }

    // The key handlers (the monitor's signals arrive here; tests may call them directly).
    // `keyTime`: when the key that starts the take moved. None: now.
    void handleStart(std::optional<std::chrono::steady_clock::time_point> keyTime = std::nullopt);
    // `keyTime`: when the key that ends the take moved; the take's audio ends there. None: now.
    void handleStop(std::optional<std::chrono::steady_clock::time_point> keyTime = std::nullopt);
    void handleCancel();

    // A key read of the take `take` raised the keyring's unlock prompt (`up`), or it went.
    void unlockPromptChanged(qint64 take, bool up);

signals:
    void phaseChanged();

private:
    struct Take;
    // One take's audio and length, as the capture thread handed them over, and what its text
    // steps work with (the rules frozen when the take stopped).
    struct Recorded {
        QByteArray wav;
        LanguageMode mode = LanguageMode::autoEn;
        double seconds = 0;
        float peakRMS = 0;
        TakeSettings settings;
        std::shared_ptr<CorrectionsApplying> snippets;
        std::shared_ptr<CorrectionsApplying> corrections;
        // Why the microphone's capture was away for part of the take; empty when it ran throughout.
        QString captureInterruption;
    };
    // The provider's final text and what the worker thread made of it: the failure and silence
    // verdicts, decided once, and the text steps' result (none when the take was over, failed or
    // silent by then).
    struct Transcript {
        QString text;
        bool failed = false;
        bool silent = false;
        std::shared_ptr<TextCleaning> cleaner;
        std::optional<QString> cleaned;
    };

    // --- Phases and outcomes (DictationCoordinator.cpp) ---
    void setPhase(Phase phase);
    bool isTakeRunning() const;
    void followUnlockPrompts();
    void nextGeneration();
    void wireCallbacks();
    void syncHotkey();
    void pasted(const QString &text);
    // Shows `state` for `shown` while no take runs: the next press starts a take all the same.
    void showNotice(const DictationState &state, const QString &caption, std::chrono::milliseconds shown);
    void noSpeech();
    // `brief`: the overlay's shorter form of the message (what to do); empty when it is the message.
    void endWithError(const QString &message, const QString &brief = QString());
    void showOutcome(Phase outcome);

    // --- What became of each pasted text (DictationCoordinatorVerdict.cpp) ---
    // A word on a text that came after its take's outcome.
    struct LateWord {
        QString text;
        PasteVerdict verdict = PasteVerdict::pasted;
    };
    // What the paster learned of `text`: the take's outcome while it waits for it; later, what its
    // outcome said is put right without holding the next take; a word on an earlier take is said
    // once what shows since (a later take's outcome) is over.
    void pasteVerdict(const QString &text, PasteVerdict verdict);
    // The message of a word that is not "Pasted.", as `say(message, brief)`: of the clipboard, what
    // it holds by then.
    void word(const QString &text, PasteVerdict verdict, std::function<void(QString, QString)> say);
    // Without holding the next press; `ownTake`: of the last take, whose outcome may still show.
    void sayLateWord(const LateWord &late, bool ownTake);
    // The oldest word waiting, once nothing shows.
    void sayNextLateWord();

    // --- Starting, stopping, cancelling (DictationCoordinatorStart.cpp) ---
    bool armsOnKeyDown() const;
    // The take becomes visible (at once, or once Alt was held alone long enough).
    void confirmStart();
    void failMicrophone(const QString &description);
    void dropTake();
    void cancelQuietly(const QString &why);
    void onUserKeyActivity();
    void onMouseButton();
    void onRecorderStartFailed(const AudioRecorderError &error);
    // Every recorder stop hands over one take; only the one a stop asked for goes on.
    void stopRecorder(qint64 finishGeneration,
                      std::optional<std::chrono::steady_clock::time_point> endAt = std::nullopt);
    // The take under way and an instant take still finishing go unheard; the microphone stops too
    // when asked.
    void dropTakes(bool stopMicrophone);
    void onTakeFinished(const QByteArray &pcm, bool microphoneGaveAudio, const QString &captureInterruption);
    // Tells the key path what a start would do now.
    void syncKeyPath();

    // --- The instant path (DictationCoordinatorInstant.cpp) ---
    std::shared_ptr<InstantPipelineSession> makeInstantSession(const TakeSettings &settings);
    // Whether the stop went to the instant session, which then finishes the take (and has taken
    // `recorded` along).
    bool stopInstant(Recorded &recorded);
    void onInstantStopped(std::shared_ptr<InstantPipelineSession> session,
                          std::optional<InstantPipelineSession::Output> output, Recorded recorded, qint64 generation);
    void finishInstant(const InstantPipelineSession::Output &output, double seconds, qint64 generation);

    // --- From the recorded take to the paste (DictationCoordinatorFinish.cpp) ---
    void finishRecorded(const QByteArray &pcm, bool microphoneGaveAudio, const QString &captureInterruption);
    void runTranscriptTask(Recorded recorded, qint64 generation);
    bool isStillCurrent(qint64 generation, const QString &step) const;
    void finishProcessing(const Transcript &transcript, const Recorded &recorded, qint64 generation,
                          const std::shared_ptr<MainActorStallProbe::Latch> &stallLatch);
    // Without rules given, the stores' rules as they stand now.
    std::shared_ptr<TranscriptionPipeline> makePipeline(double seconds);
    // Runs `deliver` at once, or, when the take's own prompt was answered and is still on screen,
    // once it has gone (bounded): a chord sent meanwhile would go to the prompt's grab.
    void afterAnsweredPrompt(qint64 generation, std::function<void()> deliver);
    // A delivered take's outcome; a cancelled one is dropped (with `cancelledLine` when given).
    void settle(const PipelineResult &result, const QString &logPrefix, const QString &cancelledLine);
    std::function<bool()> cancellationCheck(qint64 generation);
    // Lets go of what a take leaves behind on the retiring thread (DictationCoordinatorTake.h): the
    // last reference to a take joins its stream and instant queues' threads, and the last
    // reference to its audio unmaps megabytes; neither may hold the main thread before a paste.
    template <typename T>
    void retire(T leftover);

    Services m_services;
    AppState &m_appState;
    // Hands the key reads' unlock prompts to the central state; closed first on destruction.
    const std::shared_ptr<PostBox> m_promptBox;
    const ProviderFactory m_providers;
    std::unique_ptr<EditLearningMonitor> m_editLearning;
    // Shared with the thread the keys arrive on, which may outlive the coordinator's use of it.
    const std::shared_ptr<KeyPath> m_keyPath;

    Phase m_phase = Phase::idle;
    QString m_failure; // the message of a failed take while it shows
    QString m_failureBrief; // the overlay's form of it
    // Texts handed to the paster, oldest first, while it may still say something of them: the take
    // each is of, and whether it was said to be left on the clipboard (a late read may follow).
    struct OwedWord {
        QString text;
        qint64 take = 0;
        bool leftOnClipboard = false;
    };
    std::deque<OwedWord> m_owedWords;
    bool m_awaitingVerdict = false; // the take ends on the paster's first word of it
    // Words on earlier takes that came while something else showed, oldest first.
    std::deque<LateWord> m_lateWords;
    // What shows while idle: a verdict that came after its take's outcome had gone.
    std::optional<DictationState> m_notice;
    QTimer m_noticeTimer;
    qint64 m_generation = 0;
    // The same, for the text steps off the main thread: a take that is over is not cleaned.
    const std::shared_ptr<std::atomic<qint64>> m_liveGeneration = std::make_shared<std::atomic<qint64>>(0);
    std::unique_ptr<Take> m_take;
    std::shared_ptr<InstantPipelineSession> m_finishingInstant;
    std::shared_ptr<SegmentLane> m_activeLane;
    QDateTime m_instantCoolOffUntil;
    double m_lastRecordingDuration = 0;
    bool m_isActive = false;
    bool m_isShutDown = false;

    // One entry per recorder stop still to hand over its take: the generation to finish, or 0.
    std::deque<qint64> m_pendingStops;
    // Unlock prompts up, by the take whose read raised them.
    std::map<qint64, int> m_openPrompts;
    // The last take whose prompt was answered (or went unanswered).
    qint64 m_promptClosedFor = 0;
    QTimer m_armTimer;
    QTimer m_outcomeTimer;
    // Ends taken-over takes one after another; the destructor drains it before what they use goes.
    std::unique_ptr<SerialQueue> m_retiring;
};

} // namespace murvane
