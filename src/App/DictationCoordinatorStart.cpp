// Starting, stopping and cancelling a take.

#include "App/AppState.h"
#include "App/CustomerError.h"
#include "App/DictationCoordinatorTake.h"
#include "Audio/AudioRecorder.h"
#include "Audio/SoundPlayer.h"
#include "Auth/AuthSession.h"
#include "Cleanup/AppToneCatalog.h"
#include "Injection/PasteContinuity.h"
#include "Learning/EditLearningMonitor.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Settings/Preferences.h"
#include "Support/Log.h"
#include "Support/RawEnum.h"
#include "Transcription/TranscriptionCoordinator.h"

namespace murvane {

using namespace DictationTake;

bool DictationCoordinator::armsOnKeyDown() const
{
    const TriggerKey key = m_appState.resolvedTriggerKey();
    const bool alt = key.kind() == TriggerKey::Kind::leftOption || key.kind() == TriggerKey::Kind::rightOption;
    return alt && m_services.timings.arming.count() > 0;
}

void DictationCoordinator::handleStart(std::optional<std::chrono::steady_clock::time_point> keyTime)
{
    if (m_isShutDown || m_appState.isPaused() || m_phase != Phase::idle) {
        // The key may have opened the microphone for this press already.
        m_services.recorder->discardEarly();
        return;
    }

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
    m_take->keyDownAt = keyTime.value_or(std::chrono::steady_clock::now());
    m_take->settings = TakeSettings::of(m_appState.preferences(), m_appState.allVocabulary(), tone);
    m_take->settings.take = m_generation;

    // The microphone records even when Alt may still turn out to be a shortcut: nothing said
    // after the key went down is lost. The key's own path opened it at the key-down already
    // (this thread may hear the key late); the take takes that capture over. A capture that does
    // not start is told by startFailed.
    AudioRecorder &recorder = *m_services.recorder;
    recorder.setPinnedInputDeviceUID(m_appState.preferences().inputDeviceUID());
    recorder.setOnPCMChunk([relay = m_take->relay](const QByteArray &chunk) { relay->push(chunk); });
    recorder.start();
    Log::audio().notice(QStringLiteral("recorder.start() OK"));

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

    // Only a real take: a shortcut on Alt neither refreshes the sign-in nor consumes the check of
    // the last paste's edits.
    if (settings.provider == STTProvider::qorCloud) {
        // Refreshes the sign-in while the user speaks; the answer does not matter here.
        m_appState.auth().validAccessToken([](const Result<QString, SupabaseAuthError> &) {});
        take.sessionGeneration = m_appState.auth().sessionGeneration();
        take.cloudToken = std::make_shared<TakeCloudToken>(m_providers, settings.take);
    }
    m_editLearning->checkPendingSnapshot(QStringLiteral("next-dictation"));

    Log::coordinator().notice(QStringLiteral("\u25B6\uFE0E START recording (streaming) tone=")
                              + rawValue(settings.tone));
    setPhase(Phase::recording);
    m_services.sounds->setEnabled(true);
    m_services.sounds->playStart();

    if (take.microphoneError) {
        Log::audio().notice(QStringLiteral("recorder.start() THREW: ") + *take.microphoneError);
        failMicrophone(*take.microphoneError);
        return;
    }

    m_providers.prewarmConnections(settings);

    take.transcription = m_providers.makeProviderTranscriptionCoordinator(settings, take.cloudToken);
    take.transcription->setOnBatchError(
        [errors = take.batchErrors](const TranscriptionError &error) { errors->store(error); });
    QPointer<DictationCoordinator> self(this);
    const qint64 generation = take.generation;
    take.transcription->setOnPartial([self, generation](const QString &text) {
        backOnMainThread(self, [generation, text](DictationCoordinator &coordinator) {
            if (coordinator.m_generation == generation)
                coordinator.m_appState.setLiveCaption(text);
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
    retire(std::move(m_take));
}

void DictationCoordinator::failMicrophone(const QString &description)
{
    stopRecorder(0);
    dropTake();
    setPhase(Phase::finishing);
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
    retire(std::move(m_take));
    setPhase(Phase::idle);
}

void DictationCoordinator::onUserKeyActivity()
{
    if (m_services.pasteContinuity)
        m_services.pasteContinuity->clear();
    if (m_phase == Phase::arming)
        cancelQuietly(QStringLiteral("another key went down"));
}

void DictationCoordinator::onMouseButton()
{
    // Alt with a mouse button moves or resizes windows on most desktops.
    if (m_phase == Phase::arming)
        cancelQuietly(QStringLiteral("a mouse button went down"));
}

void DictationCoordinator::handleStop(std::optional<std::chrono::steady_clock::time_point> keyTime)
{
    if (m_phase == Phase::arming) {
        // Judged by the key's own times: a busy main thread may hear the key-down only after the
        // key-up, when the key was held long enough to be a take.
        const auto upAt = keyTime.value_or(std::chrono::steady_clock::now());
        if (upAt - m_take->keyDownAt < m_services.timings.arming) {
            cancelQuietly(QStringLiteral("released at once"));
            return;
        }
        confirmStart();
    }
    if (m_phase != Phase::recording)
        return;
    // A busy main thread hears the key late; what was said after it is not part of the take.
    stopRecorder(m_generation, keyTime);
    m_services.sounds->playStop();
    // The take is read once the capture thread has converted its last buffer.
    setPhase(Phase::stopping);
}

void DictationCoordinator::handleCancel()
{
    if (m_phase == Phase::arming) {
        cancelQuietly(QStringLiteral("cancelled"));
        return;
    }
    if (!isTakeRunning())
        return;
    // The key source and the monitor have said what cancelled it: Escape, a chord, a window switch.
    Log::coordinator().notice(QStringLiteral("\u2715 CANCEL"));
    nextGeneration();
    dropTakes(true);
    m_appState.setLiveCaption(QString());
    setPhase(Phase::idle);
}

void DictationCoordinator::stopRecorder(qint64 finishGeneration,
                                         std::optional<std::chrono::steady_clock::time_point> endAt)
{
    // Every stop() hands over exactly one take, in order.
    m_pendingStops.push_back(finishGeneration);
    m_services.recorder->stop(endAt);
}

void DictationCoordinator::onTakeFinished(const QByteArray &pcm, bool microphoneGaveAudio,
                                         const QString &captureInterruption)
{
    if (m_pendingStops.empty())
        return;
    const qint64 generation = m_pendingStops.front();
    m_pendingStops.pop_front();
    if (generation == 0 || generation != m_generation || !m_take || m_phase != Phase::stopping)
        return;
    finishRecorded(pcm, microphoneGaveAudio, captureInterruption);
}

} // namespace murvane
