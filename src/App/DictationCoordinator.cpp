#include "App/DictationCoordinator.h"

#include "App/AppState.h"
#include "App/DictationCoordinatorTake.h"
#include "App/KeyPath.h"
#include "App/Lists/CorrectionEventsModel.h"
#include "App/PermissionsManager.h"
#include "Audio/AudioRecorder.h"
#include "Hotkey/HotkeyMonitor.h"
#include "Injection/PasteContinuityObservers.h"
#include "Injection/TextPasting.h"
#include "Instant/InstantPipelineSession.h"
#include "Learning/EditLearningMonitor.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Settings/Preferences.h"
#include "Support/Log.h"
#include "Support/PostBox.h"
#include "Support/SerialQueue.h"
#include "Transcription/TranscriptionCoordinator.h"

namespace murvane {

namespace {

ProviderServices withUnlockPrompt(ProviderServices services, const std::shared_ptr<PostBox> &box,
                                  DictationCoordinator *coordinator)
{
    services.unlockPrompt = [box, coordinator](qint64 take, bool up) {
        box->post([coordinator, take, up] { coordinator->unlockPromptChanged(take, up); });
    };
    return services;
}

} // namespace

DictationCoordinator::DictationCoordinator(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_appState(*m_services.appState)
    , m_promptBox(std::make_shared<PostBox>(this))
    , m_providers(withUnlockPrompt(m_services.providers, m_promptBox, this))
    , m_editLearning(std::make_unique<EditLearningMonitor>(m_services.focusedTextReader))
    , m_keyPath(std::make_shared<KeyPath>(*m_services.recorder))
    , m_retiring(std::make_unique<SerialQueue>(QStringLiteral("dictation.retire")))
{
    m_armTimer.setSingleShot(true);
    connect(&m_armTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::arming)
            confirmStart();
    });
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::idle && std::exchange(m_notice, std::nullopt)) {
            m_appState.setState(shownState());
            sayNextLateWord();
        }
    });
    m_outcomeTimer.setSingleShot(true);
    connect(&m_outcomeTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::succeeded || m_phase == Phase::noSpeech || m_phase == Phase::failed)
            setPhase(Phase::idle);
    });
    wireCallbacks();
    if (m_services.paster) {
        QPointer<DictationCoordinator> self(this);
        m_services.paster->setVerdictHandler([self](const QString &text, PasteVerdict verdict) {
            if (self)
                self->pasteVerdict(text, verdict);
        });
    }
}

DictationCoordinator::~DictationCoordinator()
{
    m_promptBox->close();
    shutDown();
    // The takes handed over end here as a rule; one held up past quit's time is left behind (what
    // it holds is its own).
    if (!m_retiring->waitUntilIdle(std::chrono::milliseconds(300))) {
        m_retiring->abandon();
        Log::coordinator().error(QStringLiteral("quit: letting go of a finished take did not end in time"));
    }
    m_retiring.reset();
}

void DictationCoordinator::shutDown()
{
    if (m_isShutDown)
        return;
    m_isShutDown = true;
    m_keyPath->close();
    // No late transcript starts a clean-up now, and no result finds a take to finish.
    m_liveGeneration->store(-1);
    m_armTimer.stop();
    if (hasTakeUnderWay()) {
        Log::coordinator().notice(QStringLiteral("quit: the take under way is dropped"));
        ++m_generation;
        dropTakes(m_phase == Phase::arming || m_phase == Phase::recording);
    }
    m_outcomeTimer.stop();
    m_noticeTimer.stop();
    m_notice.reset();
    m_lateWords.clear();
    setPhase(Phase::idle);
    m_appState.setState(shownState());
}

bool DictationCoordinator::hasTakeUnderWay() const
{
    return m_take || m_finishingInstant;
}

// --- Phases ---

DictationState DictationCoordinator::shownState() const
{
    switch (m_phase) {
    case Phase::idle:
        return m_notice.value_or(DictationState::idle());
    case Phase::arming: // Alt may still be a shortcut: nothing shows yet
        return DictationState::idle();
    case Phase::recording:
        return DictationState::recording();
    case Phase::stopping:
    case Phase::finishing:
        return DictationState::processing();
    case Phase::succeeded:
        return DictationState::success();
    case Phase::noSpeech:
        return DictationState::noSpeech();
    case Phase::failed:
        return DictationState::error(m_failure);
    }
    return DictationState::idle();
}

void DictationCoordinator::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    m_notice.reset();
    m_noticeTimer.stop();
    syncKeyPath();
    followUnlockPrompts();
    // A new take's caption starts empty; a failure's message becomes the caption once the error
    // shows.
    if (phase == Phase::recording) {
        m_appState.setLiveCaption(QString());
        // What the paster says later of an earlier text is said after this take.
        m_awaitingVerdict = false;
    }
    m_appState.setState(shownState());
    // The overlay may be all the user sees: its caption says what to do; Home keeps the whole text.
    if (phase == Phase::failed)
        m_appState.setLiveCaption(m_failureBrief.isEmpty() ? m_failure : m_failureBrief);
    emit phaseChanged();
    if (phase == Phase::idle)
        sayNextLateWord();
}

void DictationCoordinator::syncKeyPath()
{
    if (m_isShutDown)
        return;
    m_keyPath->update(m_phase == Phase::idle && !m_appState.isPaused(),
                      m_phase == Phase::arming || m_phase == Phase::recording);
}

bool DictationCoordinator::isTakeRunning() const
{
    return m_phase == Phase::recording || m_phase == Phase::stopping || m_phase == Phase::finishing;
}

void DictationCoordinator::unlockPromptChanged(qint64 take, bool up)
{
    int &open = m_openPrompts[take];
    open += up ? 1 : -1;
    if (open <= 0) {
        m_openPrompts.erase(take);
        m_promptClosedFor = take;
    }
    followUnlockPrompts();
}

void DictationCoordinator::followUnlockPrompts()
{
    // Only the take under way keeps the overlay away: one that ended shows its end, and a later
    // take never waits on an earlier take's read.
    m_appState.setUnlockPromptUp(isTakeRunning() && m_openPrompts.count(m_generation) > 0);
}

void DictationCoordinator::dropTakes(bool stopMicrophone)
{
    if (stopMicrophone)
        stopRecorder(0);
    dropTake();
    m_activeLane.reset();
    if (m_finishingInstant) {
        m_finishingInstant->cancel();
        retire(std::exchange(m_finishingInstant, nullptr));
    }
}

void DictationCoordinator::nextGeneration()
{
    m_liveGeneration->store(++m_generation);
}

// --- Wiring and activation ---

void DictationCoordinator::wireCallbacks()
{
    HotkeyMonitor *hotkey = m_services.hotkey;
    connect(hotkey, &HotkeyMonitor::onStart, this,
            [this](std::chrono::steady_clock::time_point keyTime) { handleStart(keyTime); });
    connect(hotkey, &HotkeyMonitor::onStop, this,
            [this](std::chrono::steady_clock::time_point keyTime) { handleStop(keyTime); });
    connect(hotkey, &HotkeyMonitor::onCancel, this, &DictationCoordinator::handleCancel);
    connect(hotkey, &HotkeyMonitor::onUserKeyActivity, this, &DictationCoordinator::onUserKeyActivity);
    if (m_services.userActivity) {
        connect(m_services.userActivity, &PasteContinuityObservers::mouseButtonPressed, this,
                &DictationCoordinator::onMouseButton);
    }
    // While Alt may still be a shortcut the take counts as recording, so a chord cancels it. Both
    // are asked on the thread the keys arrive on.
    hotkey->setIsRecordingProvider([path = m_keyPath] { return path->isRecording(); });
    hotkey->setKeyPath([path = m_keyPath](TriggerAction action, std::chrono::steady_clock::time_point keyTime) {
        path->heard(action, keyTime);
    });
    connect(&m_appState, &AppState::isPausedChanged, this, &DictationCoordinator::syncKeyPath);
    syncKeyPath();

    AudioRecorder *recorder = m_services.recorder;
    connect(recorder, &AudioRecorder::takeFinished, this, &DictationCoordinator::onTakeFinished);
    connect(recorder, &AudioRecorder::startFailed, this, &DictationCoordinator::onRecorderStartFailed);
    // The key may open the microphone before this thread hears it: the chosen one is known ahead.
    const auto pinMicrophone = [this] {
        m_services.recorder->setPinnedInputDeviceUID(m_appState.preferences().inputDeviceUID());
    };
    connect(&m_appState.preferences(), &Preferences::inputDeviceUIDChanged, this, pinMicrophone);
    pinMicrophone();

    QPointer<AppState> state(&m_appState);
    m_editLearning->onCorrections = [state](const QList<ObservedCorrection> &corrections,
                                            const std::optional<QString> &appName) {
        if (state)
            state->correctionEvents().ingestObservedCorrections(corrections, appName);
    };
    m_editLearning->isEnabled = [state] { return state && state->preferences().editLearningEnabled(); };

    // A key or mode chosen on the settings page works from its next press.
    connect(&m_appState, &AppState::triggerKeyOptionChanged, this, &DictationCoordinator::syncHotkey);
    connect(&m_appState, &AppState::customTriggerKeyCodeChanged, this, &DictationCoordinator::syncHotkey);
    connect(&m_appState.preferences(), &Preferences::triggerModeChanged, this, &DictationCoordinator::syncHotkey);
}

void DictationCoordinator::syncHotkey()
{
    m_services.hotkey->setTriggerKey(m_appState.resolvedTriggerKey());
    m_services.hotkey->setMode(m_appState.preferences().triggerMode());
}

bool DictationCoordinator::activate()
{
    syncHotkey();
    const PermissionsSnapshot permissions = m_services.permissions->refresh();
    // Watching the keyboard is what input monitoring stands for here; accessibility only decides
    // whether the paste chord can be posted (without it the text stays on the clipboard).
    if (permissions.inputMonitoring != PermissionStatus::granted) {
        Log::coordinator().notice(QStringLiteral("dictation key not watched: input monitoring is not granted"));
        m_isActive = false;
        m_appState.setKeyWatch(KeyWatch::needsInputMonitoring);
        return false;
    }
    m_isActive = m_services.hotkey->start();
    if (!m_isActive) {
        Log::coordinator().error(QStringLiteral("dictation key not watched: the key source did not start"));
        m_appState.setKeyWatch(KeyWatch::failed);
    } else if (permissions.inputMonitoringScope == PermissionScope::x11WindowsOnly) {
        Log::coordinator().notice(QStringLiteral("dictation key watched in X11 windows only"));
        m_appState.setKeyWatch(KeyWatch::x11WindowsOnly);
    } else {
        m_appState.setKeyWatch(KeyWatch::everywhere);
    }
    return m_isActive;
}

// --- Outcomes ---

void DictationCoordinator::pasted(const QString &text)
{
    std::optional<RunningApplication> app;
    if (m_services.frontmostApplications)
        app = m_services.frontmostApplications->frontmostApplication();
    m_editLearning->recordPaste(text, app);
    showOutcome(Phase::succeeded);
}

void DictationCoordinator::showNotice(const DictationState &state, const QString &caption,
                                      std::chrono::milliseconds shown)
{
    m_notice = state;
    m_appState.setState(state);
    if (!caption.isEmpty())
        m_appState.setLiveCaption(caption);
    m_noticeTimer.start(shown + m_services.timings.resetSlack);
}

void DictationCoordinator::noSpeech()
{
    showOutcome(Phase::noSpeech);
}

void DictationCoordinator::endWithError(const QString &message, const QString &brief)
{
    Log::coordinator().notice(QStringLiteral("the take ends saying: ") + message);
    m_failure = message;
    m_failureBrief = brief;
    showOutcome(Phase::failed);
}

void DictationCoordinator::showOutcome(Phase outcome)
{
    setPhase(outcome);
    const Timings &timings = m_services.timings;
    const std::chrono::milliseconds shown = outcome == Phase::succeeded ? timings.successShown
                                          : outcome == Phase::noSpeech  ? timings.noSpeechShown
                                                                        : timings.errorShown;
    // Then the app is ready for the next take.
    m_outcomeTimer.start(shown + timings.resetSlack);
}

} // namespace murvane
