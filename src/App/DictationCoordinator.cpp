#include "App/DictationCoordinator.h"

#include "App/AppState.h"
#include "App/ChunkRelay.h"
#include "App/CustomerError.h"
#include "App/ErrorBox.h"
#include "App/PermissionsManager.h"
#include "App/TranscriptionPipeline.h"
#include "Audio/AudioFormat.h"
#include "Audio/AudioRecorder.h"
#include "Audio/SoundPlayer.h"
#include "Cleanup/AppToneCatalog.h"
#include "Cleanup/PassthroughCleaner.h"
#include "Corrections/CorrectionsStore.h"
#include "Corrections/SpokenFormNormalizer.h"
#include "Hotkey/HotkeyMonitor.h"
#include "Injection/PasteContinuity.h"
#include "Instant/InstantPolicy.h"
#include "Learning/EditLearningMonitor.h"
#include "Network/ReplyText.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Providers/Cloud/QORCloudTransport.h"
#include "Support/Log.h"
#include "Support/LogMessage.h"
#include "Support/MainThread.h"
#include "Support/RawEnum.h"
#include "Transcription/PauseSegmenter.h"
#include "Transcription/SegmentLane.h"
#include "Transcription/SegmentSanity.h"

#include <QCoreApplication>
#include <QUuid>

namespace murvane {

namespace {

constexpr double pcmBytesPerSecond = 32000.0;
constexpr qsizetype previewLength = 40;
constexpr double slowHopSeconds = 0.5;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString lengthOf(const QString &text)
{
    return QString::number(text.size());
}

std::shared_ptr<CorrectionsApplying> frozenRules(const CorrectionsStore *store)
{
    return store ? store->frozen() : CorrectionsStore().frozen();
}

// The user's rules over a transcript, before any clean-up: spoken forms, shortcuts, replacements.
QString applyRules(const CorrectionsApplying &snippets, const CorrectionsApplying &corrections, const QString &text)
{
    return corrections.apply(snippets.apply(SpokenFormNormalizer::normalize(text)));
}

// A result that arrives on a worker thread comes back to the coordinator through the application
// object, which outlives it; the coordinator itself may be gone by then.
template <typename F>
void backOnMainThread(const QPointer<DictationCoordinator> &self, F &&work)
{
    postTo(QCoreApplication::instance(), [self, work = std::forward<F>(work)]() mutable {
        if (self)
            work(*self);
    });
}

} // namespace

struct DictationCoordinator::Take {
    qint64 generation = 0;
    TakeSettings settings;
    std::shared_ptr<ChunkRelay> relay = std::make_shared<ChunkRelay>();
    std::optional<QString> microphoneError; // the recorder could not start
    std::shared_ptr<TranscriptionCoordinator> transcription;
    std::shared_ptr<InstantPipelineSession> instant; // while the take records
    // This take's own: a late error of an earlier take never reaches it.
    std::shared_ptr<ErrorBox> batchErrors = std::make_shared<ErrorBox>();
};

DictationCoordinator::DictationCoordinator(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_appState(*m_services.appState)
    , m_providers(m_services.providers)
    , m_editLearning(std::make_unique<EditLearningMonitor>(m_services.focusedTextReader))
{
    m_armTimer.setSingleShot(true);
    connect(&m_armTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::arming)
            confirmStart();
    });
    wireCallbacks();
}

DictationCoordinator::~DictationCoordinator()
{
    dropTake();
    if (m_finishingInstant)
        m_finishingInstant->cancel();
}

void DictationCoordinator::nextGeneration()
{
    m_liveGeneration->store(++m_generation);
}

void DictationCoordinator::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

// --- Wiring and activation ---

void DictationCoordinator::wireCallbacks()
{
    HotkeyMonitor *hotkey = m_services.hotkey;
    connect(hotkey, &HotkeyMonitor::onStart, this, &DictationCoordinator::handleStart);
    connect(hotkey, &HotkeyMonitor::onStop, this, &DictationCoordinator::handleStop);
    connect(hotkey, &HotkeyMonitor::onCancel, this, &DictationCoordinator::handleCancel);
    connect(hotkey, &HotkeyMonitor::onUserKeyActivity, this, &DictationCoordinator::onUserKeyActivity);
    // While Alt may still be a shortcut the take counts as recording, so a chord cancels it.
    QPointer<DictationCoordinator> self(this);
    hotkey->setIsRecordingProvider(
        [self] { return self && (self->m_phase == Phase::arming || self->m_phase == Phase::recording); });

    AudioRecorder *recorder = m_services.recorder;
    connect(recorder, &AudioRecorder::onLevel, this, [this](float level) {
        if (m_phase == Phase::recording)
            m_appState.ingestRMS(level);
    });
    connect(recorder, &AudioRecorder::takeFinished, this, &DictationCoordinator::onTakeFinished);
    connect(recorder, &AudioRecorder::startFailed, this, &DictationCoordinator::onRecorderStartFailed);

    QPointer<AppState> state(&m_appState);
    m_editLearning->onCorrections = [state](const QList<ObservedCorrection> &corrections,
                                            const std::optional<QString> &appName) {
        if (state)
            state->ingestObservedCorrections(corrections, appName);
    };
    m_editLearning->isEnabled = [state] { return state && state->editLearningEnabled(); };

    // A key chosen on the settings page works from its next press.
    connect(&m_appState, &AppState::triggerKeyOptionChanged, this, &DictationCoordinator::syncHotkey);
    connect(&m_appState, &AppState::customTriggerKeyCodeChanged, this, &DictationCoordinator::syncHotkey);
    connect(&m_appState, &AppState::triggerModeChanged, this, &DictationCoordinator::syncHotkey);
}

void DictationCoordinator::syncHotkey()
{
    m_services.hotkey->setTriggerKey(m_appState.resolvedTriggerKey());
    m_services.hotkey->setMode(m_appState.triggerMode());
}

bool DictationCoordinator::activate()
{
    syncHotkey();
    m_services.permissions->refresh();
    // Watching the keyboard is what input monitoring stands for here; accessibility only decides
    // whether the paste chord can be posted (without it the text stays on the clipboard).
    if (m_services.permissions->inputMonitoring() != PermissionStatus::granted) {
        Log::coordinator().notice(QStringLiteral("dictation key not watched: input monitoring is not granted"));
        m_isActive = false;
        return false;
    }
    m_isActive = m_services.hotkey->start();
    return m_isActive;
}

bool DictationCoordinator::armsOnKeyDown() const
{
    const TriggerKey key = m_appState.resolvedTriggerKey();
    const bool alt = key.kind() == TriggerKey::Kind::leftOption || key.kind() == TriggerKey::Kind::rightOption;
    return alt && m_services.timings.arming.count() > 0;
}

// --- Starting a take ---

void DictationCoordinator::handleStart()
{
    if (m_appState.isPaused() || m_appState.state().kind != DictationStateKind::idle || m_phase != Phase::idle)
        return;

    if (m_appState.sttProvider() == STTProvider::qorCloud) {
        // Refreshes the sign-in while the user speaks; the answer does not matter here.
        m_appState.auth().validAccessToken([](const Result<QString, SupabaseAuthError> &) {});
    }
    m_editLearning->checkPendingSnapshot(QStringLiteral("next-dictation"));

    std::optional<QString> identifier;
    if (m_services.frontmostApplications) {
        const auto app = m_services.frontmostApplications->frontmostApplication();
        if (app && !app->identifier.isEmpty())
            identifier = app->identifier;
    }
    const AppToneCategory tone = AppToneCatalog::category(identifier);

    nextGeneration();
    m_take = std::make_unique<Take>();
    m_take->generation = m_generation;
    m_take->settings = TakeSettings::of(m_appState, tone);

    // The microphone starts now even when Alt may still turn out to be a shortcut: nothing said
    // after the key went down is lost.
    AudioRecorder &recorder = *m_services.recorder;
    recorder.setPinnedInputDeviceUID(m_appState.inputDeviceUID());
    recorder.setOnPCMChunk([relay = m_take->relay](const QByteArray &chunk) { relay->push(chunk); });
    const Status<AudioRecorderError> started = recorder.start();
    if (started)
        Log::audio().notice(QStringLiteral("recorder.start() OK"));
    else
        m_take->microphoneError = started.error().localizedDescription;

    if (armsOnKeyDown()) {
        setPhase(Phase::arming);
        m_armTimer.start(m_services.timings.arming);
        return;
    }
    confirmStart();
}

void DictationCoordinator::confirmStart()
{
    m_armTimer.stop();
    Take &take = *m_take;
    const TakeSettings &settings = take.settings;

    Log::coordinator().notice(QStringLiteral("\u25B6\uFE0E START recording (streaming) tone=")
                              + rawValue(settings.tone));
    m_appState.startRecording();
    m_services.sounds->setEnabled(true);
    m_services.sounds->playStart();

    if (take.microphoneError) {
        Log::audio().notice(QStringLiteral("recorder.start() THREW: ") + *take.microphoneError);
        failMicrophone(*take.microphoneError);
        return;
    }

    m_providers.prewarmCleanerConnection(settings);

    take.transcription = m_providers.makeProviderTranscriptionCoordinator(settings);
    take.transcription->setOnBatchError(
        [errors = take.batchErrors](const TranscriptionError &error) { errors->store(error); });
    QPointer<DictationCoordinator> self(this);
    const qint64 generation = take.generation;
    take.transcription->setOnPartial([self, generation](const QString &text) {
        backOnMainThread(self, [generation, text](DictationCoordinator &coordinator) {
            if (coordinator.m_generation != generation)
                return;
            coordinator.m_appState.setLiveCaption(text);
            coordinator.m_appState.ingestCaption(text);
        });
    });

    if (auto session = makeInstantSession(settings)) {
        take.instant = session;
        take.relay->attach([weak = std::weak_ptr(session)](const QByteArray &chunk) {
            if (auto session = weak.lock())
                session->ingest(chunk);
        });
        Log::coordinator().notice(
            QStringLiteral("[instant] fast path armed (provider=%1)").arg(rawValue(settings.provider)));
    } else if (settings.streams()) {
        take.transcription->beginStreaming();
        take.relay->attach([weak = std::weak_ptr(take.transcription)](const QByteArray &chunk) {
            if (auto transcription = weak.lock())
                transcription->appendAudio(chunk);
        });
    } else {
        take.relay->attach(nullptr);
        Log::coordinator().notice(QStringLiteral("provider=%1 batch (no live streaming this dictation)")
                                      .arg(rawValue(settings.provider)));
    }
    setPhase(Phase::recording);
}

// The take's provider work stops and the take is forgotten.
void DictationCoordinator::dropTake()
{
    if (!m_take)
        return;
    if (m_take->instant)
        m_take->instant->cancel();
    if (m_take->transcription)
        m_take->transcription->cancel();
    m_take.reset();
}

void DictationCoordinator::failMicrophone(const QString &description)
{
    stopRecorder(0);
    dropTake();
    if (m_appState.state().kind == DictationStateKind::recording)
        m_appState.setState(DictationState::processing());
    endWithError(CustomerError::microphoneUnavailable(description));
}

void DictationCoordinator::onRecorderStartFailed(const AudioRecorderError &error)
{
    if (!m_take)
        return;
    if (m_phase == Phase::arming) {
        m_take->microphoneError = error.localizedDescription; // shown if the take goes on
    } else if (m_phase == Phase::recording) {
        Log::audio().notice(QStringLiteral("recorder.start() THREW: ") + error.localizedDescription);
        failMicrophone(error.localizedDescription);
    }
}

void DictationCoordinator::cancelQuietly(const QString &why)
{
    // Alt served a shortcut: nothing was shown, nothing is played, nothing is kept.
    Log::coordinator().notice(QStringLiteral("dictation key was a shortcut (%1) \u2192 take dropped").arg(why));
    m_armTimer.stop();
    nextGeneration();
    stopRecorder(0);
    m_take.reset();
    setPhase(Phase::idle);
}

void DictationCoordinator::onUserKeyActivity()
{
    if (m_services.pasteContinuity)
        m_services.pasteContinuity->clear();
    if (m_phase == Phase::arming)
        cancelQuietly(QStringLiteral("another key went down"));
}

// --- Stopping and cancelling ---

void DictationCoordinator::handleStop()
{
    if (m_phase == Phase::arming) {
        cancelQuietly(QStringLiteral("released at once"));
        return;
    }
    if (m_appState.state().kind != DictationStateKind::recording || m_phase != Phase::recording)
        return;
    stopRecorder(m_generation);
    m_services.sounds->playStop();
    if (m_appState.state().kind == DictationStateKind::recording)
        m_appState.setState(DictationState::processing());
    // The take is read once the capture thread has converted its last buffer.
    setPhase(Phase::stopping);
}

void DictationCoordinator::handleCancel()
{
    if (m_phase == Phase::arming) {
        cancelQuietly(QStringLiteral("cancelled"));
        return;
    }
    const DictationStateKind kind = m_appState.state().kind;
    if (kind != DictationStateKind::recording && kind != DictationStateKind::processing)
        return;
    Log::coordinator().notice(QStringLiteral("\u2715 CANCEL (Escape)"));
    nextGeneration();
    stopRecorder(0);
    dropTake();
    m_activeLane.reset();
    if (m_finishingInstant) {
        m_finishingInstant->cancel();
        m_finishingInstant.reset();
    }
    const DictationStateKind now = m_appState.state().kind;
    if (now == DictationStateKind::recording || now == DictationStateKind::processing) {
        m_appState.setLiveCaption(QString());
        m_appState.setState(DictationState::idle());
    }
    setPhase(Phase::idle);
}

void DictationCoordinator::stopRecorder(qint64 finishGeneration)
{
    // Every stop() hands over exactly one take, in order.
    m_pendingStops.push_back(finishGeneration);
    m_services.recorder->stop();
}

void DictationCoordinator::onTakeFinished(const QByteArray &pcm)
{
    if (m_pendingStops.empty())
        return;
    const qint64 generation = m_pendingStops.front();
    m_pendingStops.pop_front();
    if (generation == 0 || generation != m_generation || !m_take || m_phase != Phase::stopping)
        return;
    finishRecorded(pcm);
}

void DictationCoordinator::finishRecorded(const QByteArray &pcm)
{
    Take &take = *m_take;
    const TakeSettings settings = take.settings;
    const qint64 generation = take.generation;

    // One copy, taken after the last buffer: the WAV, the length and the loudness all agree.
    Recorded recorded;
    recorded.mode = settings.effectiveMode();
    recorded.seconds = double(pcm.size()) / pcmBytesPerSecond;
    recorded.peakRMS = PauseSegmenter::maxWindowRMS(pcm);
    recorded.wav = AudioFormat::wavFile(pcm);
    recorded.settings = settings;
    recorded.snippets = frozenRules(m_services.shortcuts);
    recorded.corrections = frozenRules(m_services.replacements);
    m_lastRecordingDuration = recorded.seconds;

    Log::coordinator().notice(
        QStringLiteral("\u23F9 STOP. pcmBytes=%1 (~%2s) cleanup=%3 cleanupMode=%4 dictationLang=%5")
            .arg(pcm.size())
            .arg(LogMessage::format(recorded.seconds, LogMessage::FloatFormat::oneDecimal),
                 boolText(settings.cleanupLevel != CleanupLevel::off), rawValue(recorded.mode),
                 settings.dictationLanguage));

    std::shared_ptr<TranscriptionCoordinator> transcription = take.transcription;
    std::shared_ptr<ErrorBox> errors = take.batchErrors;

    if (pcm.isEmpty()) {
        Log::coordinator().notice(QStringLiteral("finish(.error) \u2014 empty take (0 PCM bytes) \u2192 not uploaded"));
        dropTake();
        m_activeLane.reset();
        endWithError(CustomerError::emptyTake());
        return;
    }

    setPhase(Phase::finishing);
    if (std::shared_ptr<InstantPipelineSession> session = std::exchange(take.instant, nullptr)) {
        const bool usable = !m_activeLane || (m_activeLane->launchedCount() >= 1 && !m_activeLane->tripError());
        if (!usable) {
            Log::coordinator().notice(QStringLiteral("[instant] no segment sent or lane tripped \u2192 whole take"));
            session->cancel();
            m_activeLane.reset();
        } else {
            m_finishingInstant = session;
            QPointer<DictationCoordinator> self(this);
            session->stop([self, session, transcription, errors, recorded,
                           generation](std::optional<InstantPipelineSession::Output> output) {
                backOnMainThread(self, [=](DictationCoordinator &coordinator) {
                    coordinator.onInstantStopped(session, output, transcription, errors, recorded, generation);
                });
            });
            return;
        }
    }
    runTranscriptTask(transcription, errors, recorded, generation);
}

void DictationCoordinator::onInstantStopped(std::shared_ptr<InstantPipelineSession> session,
                                            std::optional<InstantPipelineSession::Output> output,
                                            std::shared_ptr<TranscriptionCoordinator> transcription,
                                            std::shared_ptr<ErrorBox> errors, Recorded recorded, qint64 generation)
{
    if (m_finishingInstant == session)
        m_finishingInstant.reset();
    if (output) {
        finishInstant(*output, recorded.seconds, generation);
        return;
    }
    if (generation != m_generation) {
        Log::coordinator().notice(QStringLiteral("[instant] cancelled during stop \u2192 no fallback"));
        return;
    }
    Log::coordinator().notice(QStringLiteral("[instant] fast path unavailable \u2192 full-WAV fallback"));
    runTranscriptTask(std::move(transcription), std::move(errors), std::move(recorded), generation);
}

void DictationCoordinator::runTranscriptTask(std::shared_ptr<TranscriptionCoordinator> transcription,
                                             std::shared_ptr<ErrorBox> errors, Recorded recorded, qint64 generation)
{
    QPointer<DictationCoordinator> self(this);
    MainActorStallProbe *probe = m_services.stallProbe;
    const QByteArray wav = recorded.wav;
    transcription->finishStreaming(wav, [self, errors, recorded, generation, probe, live = m_liveGeneration,
                                         providers = m_providers](const QString &text, bool realtimeFailed) {
        // A stream that ended empty and whose upload then failed is a failure, not silence.
        const bool failed = realtimeFailed || (text.isEmpty() && errors->hasError());
        // The text steps run here, on the completion's worker thread (a slow clean-up never holds
        // the main thread), unless the take is over or has nothing to clean; the main thread then
        // only delivers.
        std::optional<Processed> processed;
        const bool silent = SegmentSanity::takeVerdict(recorded.peakRMS, text, recorded.seconds)
            == SegmentSanity::TakeVerdict::silent;
        if (!(failed && text.isEmpty()) && !silent && live->load() == generation) {
            const TakeSettings &settings = recorded.settings;
            const QString corrected = applyRules(*recorded.snippets, *recorded.corrections, text);
            Processed result;
            result.cleaner = providers.makeCleaner(settings, settings.resolvedCleanupLevel());
            result.cleaned = result.cleaner->clean(corrected, recorded.mode, settings.style());
            processed = std::move(result);
        }
        std::shared_ptr<MainActorStallProbe::Latch> latch =
            probe ? probe->arm(QDateTime::currentDateTimeUtc()) : nullptr;
        postTo(QCoreApplication::instance(), [self, text, failed, recorded, generation, errors, latch, processed] {
            if (!self) {
                if (latch)
                    latch->markDone();
                return;
            }
            self->finishProcessing(text, failed, recorded, generation, errors, latch, processed);
        });
    });
}

// --- Finishing a take ---

bool DictationCoordinator::isStillCurrent(qint64 generation, const QString &step) const
{
    // A result of a superseded or cancelled take, or one that finds the take no longer
    // processing, changes nothing.
    if (generation != m_generation) {
        Log::coordinator().notice(step + QStringLiteral(": superseded/cancelled (gen mismatch) \u2192 drop"));
        return false;
    }
    if (m_appState.state().kind != DictationStateKind::processing) {
        Log::coordinator().notice(step + QStringLiteral(": not processing (state changed) \u2192 drop"));
        return false;
    }
    return true;
}

void DictationCoordinator::finishInstant(const InstantPipelineSession::Output &output, double seconds,
                                         qint64 generation)
{
    if (!isStillCurrent(generation, QStringLiteral("[instant] finish")))
        return;
    m_take.reset();
    Log::coordinator().notice(QStringLiteral("[instant] final len=%1 raw len=%2")
                                  .arg(lengthOf(output.finalText), lengthOf(output.rawText)));
    // The session has already applied the rules and the clean-up.
    const auto pipeline = makePipeline(std::make_shared<PassthroughCleaner>(), seconds);
    settle(pipeline->deliver(output.finalText, output.rawText, cancellationCheck(generation)),
           QStringLiteral("[instant] "), QString());
}

void DictationCoordinator::finishProcessing(const QString &rawTranscript, bool transcriptionFailed,
                                            const Recorded &recorded, qint64 generation,
                                            const std::shared_ptr<ErrorBox> &errors,
                                            const std::shared_ptr<MainActorStallProbe::Latch> &stallLatch,
                                            const std::optional<Processed> &processed)
{
    // The watchdog guards the hop to the main thread.
    if (stallLatch) {
        const double hop = double(stallLatch->readyAt().msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
        if (hop > slowHopSeconds)
            Log::coordinator().notice(QStringLiteral("main-actor hop after transcript-ready took %1s")
                                          .arg(LogMessage::format(hop, LogMessage::FloatFormat::twoDecimals)));
        stallLatch->markDone();
    }
    if (!isStillCurrent(generation, QStringLiteral("finishProcessing")))
        return;
    m_take.reset();

    Log::coordinator().notice(QStringLiteral("final text len=%1 failed=%2 preview=\"%3\"")
                                  .arg(lengthOf(rawTranscript), boolText(transcriptionFailed),
                                       ReplyText::excerpt(rawTranscript.toUtf8(), previewLength)));

    if (transcriptionFailed && rawTranscript.isEmpty()) {
        const std::optional<TranscriptionError> error = errors->take();
        Log::coordinator().notice(QStringLiteral("finish(.error) \u2014 transcription failed: ")
                                  + (error ? QStringLiteral("Optional(%1)").arg(error->localizedDescription())
                                           : QStringLiteral("nil")));
        endWithError(error ? CustomerError::message(*error) : CustomerError::genericFailure());
        return;
    }

    using SegmentSanity::TakeVerdict;
    if (SegmentSanity::takeVerdict(recorded.peakRMS, rawTranscript, recorded.seconds) == TakeVerdict::silent) {
        Log::coordinator().notice(
            QStringLiteral("finish(.noSpeech) \u2014 silent take (%1s peakRMS=%2 len=%3) \u2192 not pasted")
                .arg(LogMessage::format(recorded.seconds, LogMessage::FloatFormat::twoDecimals),
                     LogMessage::format(recorded.peakRMS, LogMessage::FloatFormat::fourDecimals),
                     lengthOf(rawTranscript)));
        noSpeech();
        return;
    }
    if (!processed) { // the take was over when its text steps would have run
        Log::coordinator().notice(QStringLiteral("finishProcessing: cancelled during cleaner await \u2192 drop"));
        return;
    }

    const auto pipeline = makePipeline(processed->cleaner, recorded.seconds, recorded.snippets, recorded.corrections);
    const PipelineResult result = pipeline->deliver(processed->cleaned, rawTranscript, cancellationCheck(generation));
    settle(result, QString(), QStringLiteral("finish: pipeline reported .cancelled \u2192 drop"));
}

void DictationCoordinator::settle(const PipelineResult &result, const QString &logPrefix, const QString &cancelledLine)
{
    switch (result.kind) {
    case PipelineResult::Kind::cancelled:
        if (!cancelledLine.isEmpty())
            Log::coordinator().notice(cancelledLine);
        return;
    case PipelineResult::Kind::pasted:
        Log::coordinator().notice(logPrefix + QStringLiteral("finish(.success) len=") + lengthOf(result.text));
        pasted(result.text);
        return;
    case PipelineResult::Kind::noSpeech:
        Log::coordinator().notice(logPrefix + QStringLiteral("finish(.noSpeech)"));
        noSpeech();
        return;
    }
}

std::shared_ptr<TranscriptionPipeline>
DictationCoordinator::makePipeline(std::shared_ptr<TextCleaning> cleaner, double seconds,
                                   std::shared_ptr<CorrectionsApplying> snippets,
                                   std::shared_ptr<CorrectionsApplying> corrections)
{
    QPointer<AppState> state(&m_appState);
    return std::make_shared<TranscriptionPipeline>(
        snippets ? std::move(snippets) : frozenRules(m_services.shortcuts),
        corrections ? std::move(corrections) : frozenRules(m_services.replacements), std::move(cleaner),
        m_services.paster, m_services.pasteContinuity,
        [state, seconds](const QString &text, const std::optional<QString> &rawText) {
            if (state)
                state->appendHistory(text, seconds, rawText);
        });
}

std::function<bool()> DictationCoordinator::cancellationCheck(qint64 generation)
{
    QPointer<DictationCoordinator> self(this);
    return [self, generation] { return !self || self->m_generation != generation; };
}

void DictationCoordinator::pasted(const QString &text)
{
    std::optional<RunningApplication> app;
    if (m_services.frontmostApplications)
        app = m_services.frontmostApplications->frontmostApplication();
    m_editLearning->recordPaste(text, app);
    m_appState.finish(FinishOutcome::success());
    scheduleResetAfterFeedback();
    setPhase(Phase::idle);
}

void DictationCoordinator::noSpeech()
{
    if (m_appState.state().kind == DictationStateKind::processing)
        m_appState.setState(DictationState::noSpeech());
    scheduleResetAfterFeedback();
    setPhase(Phase::idle);
}

void DictationCoordinator::endWithError(const QString &message)
{
    m_appState.finish(FinishOutcome::error(message));
    scheduleResetAfterFeedback();
    setPhase(Phase::idle);
}

void DictationCoordinator::scheduleResetAfterFeedback()
{
    const Timings &timings = m_services.timings;
    std::chrono::milliseconds shown = timings.otherShown;
    switch (m_appState.state().kind) {
    case DictationStateKind::success:
        shown = timings.successShown;
        break;
    case DictationStateKind::noSpeech:
        shown = timings.noSpeechShown;
        break;
    case DictationStateKind::error:
        shown = timings.errorShown;
        break;
    case DictationStateKind::idle:
    case DictationStateKind::recording:
    case DictationStateKind::processing:
        break;
    }
    QTimer::singleShot(shown + timings.resetSlack, this, [this] {
        const DictationStateKind kind = m_appState.state().kind;
        if (kind == DictationStateKind::success || kind == DictationStateKind::noSpeech
            || kind == DictationStateKind::error)
            m_appState.setState(DictationState::idle());
    });
}

// --- The instant path ---

std::shared_ptr<InstantPipelineSession> DictationCoordinator::makeInstantSession(const TakeSettings &settings)
{
    const QString language = settings.languageSettings().language;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (settings.provider != STTProvider::qorCloud || !settings.instantPipelineEnabled
        || (m_instantCoolOffUntil.isValid() && now < m_instantCoolOffUntil))
        return nullptr;

    auto lane = std::make_shared<SegmentLane>(QUuid::createUuid());
    m_activeLane = lane;
    QPointer<DictationCoordinator> self(this);
    lane->setOnTrip([self, weakLane = std::weak_ptr(lane)] {
        backOnMainThread(self, [weakLane](DictationCoordinator &coordinator) {
            const auto lane = weakLane.lock();
            if (!lane || coordinator.m_activeLane != lane)
                return;
            if (const auto error = lane->tripError()) {
                if (const auto until = InstantPolicy::coolOffUntil(*error, QDateTime::currentDateTimeUtc()))
                    coordinator.m_instantCoolOffUntil = *until;
            }
        });
    });

    const std::shared_ptr<CorrectionsApplying> snippets = frozenRules(m_services.shortcuts);
    const std::shared_ptr<CorrectionsApplying> corrections = frozenRules(m_services.replacements);

    CloudInstantFactory::Request request;
    request.lane = lane;
    request.baseURL = settings.qorCloudURL;
    request.language = language == QLatin1String("auto") ? std::nullopt : std::optional<QString>(language);
    request.level = settings.cleanupLevel;
    request.vocabulary = settings.vocabulary;
    request.style = settings.style();
    request.mode = settings.effectiveMode();
    request.tokenProvider = [providers = m_providers] { return providers.cloudToken(); };
    request.refreshToken = AccessTokenSource::refreshCallback(m_appState.sharedAuth());
    request.postProcess = [snippets, corrections](const QString &text) {
        return applyRules(*snippets, *corrections, text);
    };
    request.tone = settings.tone;
    request.notes = settings.notes;
    request.send = QORCloudTransport::sendingThrough(*m_providers.services().http);
    return CloudInstantFactory::makeSession(std::move(request), m_services.timings.instant);
}

} // namespace murvane
