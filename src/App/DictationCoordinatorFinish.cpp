// From the recorded take to the paste: one copy of the audio, the provider's final text, the text
// steps off the main thread, then delivery and the outcome on it.

#include "App/AppState.h"
#include "App/CustomerError.h"
#include "App/DictationCoordinatorTake.h"
#include "App/ProviderReadiness.h"
#include "App/Lists/HistoryModel.h"
#include "App/TranscriptionPipeline.h"
#include "Auth/AuthSession.h"
#include "Audio/AudioFormat.h"
#include "Corrections/SpokenFormNormalizer.h"
#include "Injection/PasteContinuity.h"
#include "Learning/EditLearningMonitor.h"
#include "Platform/FocusedTextReader.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Platform/KeyboardHolding.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "Support/LogMessage.h"
#include "Support/RawEnum.h"
#include "Transcription/PauseSegmenter.h"
#include "Transcription/SegmentSanity.h"
#include "Transcription/TranscriptionCoordinator.h"

#include <QThreadPool>

namespace murvane {

using namespace DictationTake;

namespace {

constexpr double pcmBytesPerSecond = 32000.0;
constexpr double slowHopSeconds = 0.5;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The keyring knows its prompts' windows, whoever raised them.
KeyboardHolding::PromptTest promptTest(std::shared_ptr<KeychainStore> keychain)
{
    if (!keychain)
        return {};
    return [keychain = std::move(keychain)](const QString &instance, const QString &className) {
        return keychain->isPromptWindow(instance, className);
    };
}

} // namespace

QString DictationTake::applyRules(const CorrectionsApplying &snippets, const CorrectionsApplying &corrections,
                                  const QString &text)
{
    return corrections.apply(snippets.apply(SpokenFormNormalizer::normalize(text)));
}

void DictationCoordinator::finishRecorded(const QByteArray &pcm, bool microphoneGaveAudio,
                                          const QString &captureInterruption)
{
    const TakeSettings &settings = m_take->settings;

    // One copy, taken after the last buffer: the WAV, the length and the loudness all agree.
    Recorded recorded;
    recorded.mode = settings.effectiveMode();
    recorded.seconds = double(pcm.size()) / pcmBytesPerSecond;
    recorded.settings = settings;
    recorded.snippets = frozenRules(m_services.shortcuts);
    recorded.corrections = frozenRules(m_services.replacements);
    recorded.captureInterruption = captureInterruption;
    m_lastRecordingDuration = recorded.seconds;

    Log::coordinator().notice(
        QStringLiteral("\u23F9 STOP. pcmBytes=%1 (~%2s) cleanup=%3 cleanupMode=%4 dictationLang=%5")
            .arg(pcm.size())
            .arg(LogMessage::format(recorded.seconds, LogMessage::FloatFormat::oneDecimal),
                 boolText(settings.cleanupLevel != CleanupLevel::off), rawValue(recorded.mode),
                 settings.dictationLanguage));

    if (pcm.isEmpty()) {
        dropTake();
        m_activeLane.reset();
        if (!captureInterruption.isEmpty()) {
            Log::coordinator().notice(QStringLiteral("finish(.error) \u2014 empty take, the capture was interrupted: ")
                                      + captureInterruption);
            endWithError(CustomerError::microphoneUnavailable(captureInterruption));
            return;
        }
        // The microphone works; what it gave began after the key came up (a tap quicker than the
        // capture could open).
        if (microphoneGaveAudio) {
            Log::coordinator().notice(
                QStringLiteral("finish(.noSpeech) \u2014 the key came up before the microphone's first sound"));
            noSpeech();
            return;
        }
        Log::coordinator().notice(QStringLiteral("finish(.error) \u2014 empty take (0 PCM bytes) \u2192 not uploaded"));
        endWithError(CustomerError::emptyTake());
        return;
    }

    setPhase(Phase::finishing);
    // The loudness scan and the WAV copy read the whole take (minutes of audio at most): a worker
    // does them, and the take goes on from here unless it was cancelled meanwhile.
    QThreadPool::globalInstance()->start([self = QPointer<DictationCoordinator>(this), recorded = std::move(recorded),
                                          pcm, generation = m_take->generation]() mutable {
        recorded.peakRMS = PauseSegmenter::maxWindowRMS(pcm);
        recorded.wav = AudioFormat::wavFile(pcm);
        backOnMainThread(self, [recorded = std::move(recorded), generation](DictationCoordinator &coordinator) mutable {
            if (!coordinator.m_take || coordinator.m_take->generation != generation
                || coordinator.m_phase != Phase::finishing) {
                coordinator.retire(std::move(recorded.wav));
                return;
            }
            if (coordinator.stopInstant(recorded))
                return;
            coordinator.runTranscriptTask(std::move(recorded), generation);
        });
    });
}

void DictationCoordinator::runTranscriptTask(Recorded recorded, qint64 generation)
{
    if (!m_take) {
        retire(std::move(recorded.wav));
        return;
    }
    QPointer<DictationCoordinator> self(this);
    // The completion may outlive the coordinator and the probe: it holds only what it owns.
    const MainActorStallProbe::Arm arm = m_services.stallProbe ? m_services.stallProbe->armer() : nullptr;
    const std::shared_ptr<ErrorBox> errors = m_take->batchErrors;
    // The stream queue gets the only reference to the audio, so it is let go of there.
    QByteArray wav = std::exchange(recorded.wav, QByteArray());
    m_take->transcription->finishStreaming(std::move(wav), [self, errors, recorded, generation, arm,
                                                            live = m_liveGeneration, providers = m_providers](
                                                               const QString &text, bool realtimeFailed) {
        Transcript transcript;
        transcript.text = text;
        // A stream that ended empty and whose upload then failed is a failure, not silence.
        transcript.failed = realtimeFailed || (text.isEmpty() && errors->hasError());
        transcript.silent = SegmentSanity::takeVerdict(recorded.peakRMS, text, recorded.seconds)
            == SegmentSanity::TakeVerdict::silent;
        // The text steps run here, on the completion's worker thread (a slow clean-up never holds
        // the main thread), unless the take is over or has nothing to clean; the main thread then
        // only delivers.
        if (!(transcript.failed && text.isEmpty()) && !transcript.silent && live->load() == generation) {
            const TakeSettings &settings = recorded.settings;
            const QString corrected = applyRules(*recorded.snippets, *recorded.corrections, text);
            transcript.cleaner = providers.makeCleaner(settings, settings.resolvedCleanupLevel());
            transcript.cleaned = transcript.cleaner->clean(corrected, recorded.mode, settings.style());
        }
        std::shared_ptr<MainActorStallProbe::Latch> latch =
            arm ? arm(QDateTime::currentDateTimeUtc()) : nullptr;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, transcript, recorded, generation, latch] {
                if (!self) {
                    if (latch)
                        latch->markDone();
                    return;
                }
                self->finishProcessing(transcript, recorded, generation, latch);
            },
            Qt::QueuedConnection);
    });
}

bool DictationCoordinator::isStillCurrent(qint64 generation, const QString &step) const
{
    // A result of a superseded or cancelled take, or one that finds the take no longer
    // processing, changes nothing.
    if (generation != m_generation) {
        Log::coordinator().notice(step + QStringLiteral(": superseded/cancelled (gen mismatch) \u2192 drop"));
        return false;
    }
    if (m_phase != Phase::stopping && m_phase != Phase::finishing) {
        Log::coordinator().notice(step + QStringLiteral(": not processing (state changed) \u2192 drop"));
        return false;
    }
    return true;
}

void DictationCoordinator::finishProcessing(const Transcript &transcript, const Recorded &recorded,
                                            qint64 generation,
                                            const std::shared_ptr<MainActorStallProbe::Latch> &stallLatch)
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
    const std::shared_ptr<ErrorBox> errors = m_take->batchErrors;
    const quint64 sessionGeneration = m_take->sessionGeneration;
    retire(std::move(m_take));

    const QString &rawTranscript = transcript.text;
    Log::coordinator().notice(LogLine::withPrivate(QStringLiteral("final text len=%1 failed=%2 preview=\"")
                                                       .arg(rawTranscript.size())
                                                       .arg(boolText(transcript.failed)),
                                                   LogMessage::preview(rawTranscript), QStringLiteral("\"")));

    if (transcript.failed && rawTranscript.isEmpty()) {
        const std::optional<TranscriptionError> error = errors->take();
        Log::coordinator().notice(QStringLiteral("finish(.error) \u2014 transcription failed: ")
                                  + (error ? QStringLiteral("Optional(%1)").arg(error->localizedDescription())
                                           : QStringLiteral("nil")));
        AuthSession &auth = m_appState.auth();
        if (error && CustomerError::isRefusedSession(*error))
            auth.forgetRefusedSession(sessionGeneration);
        const STTProvider provider = recorded.settings.provider;
        // The status says so too, until the keyring changes: another take would send the same key.
        if (const auto key = ProviderReadiness::keyOf(provider); key && error && CustomerError::isRefusedKey(*error))
            m_appState.noteKeyRefused(key->account);
        // Judged on what failed alone: an older readiness may be out of date either way.
        const CustomerError::Explained explained = error
            ? CustomerError::explain(*error, auth.hasAccountService(), provider)
            : CustomerError::Explained{CustomerError::genericFailure(), {}};
        endWithError(explained.message, explained.brief);
        return;
    }

    if (transcript.silent && !recorded.captureInterruption.isEmpty()) {
        // Silence from a microphone that was away is no answer: say what happened to it.
        Log::coordinator().notice(QStringLiteral("finish(.error) \u2014 silent take, the capture was interrupted: ")
                                  + recorded.captureInterruption);
        endWithError(CustomerError::microphoneUnavailable(recorded.captureInterruption));
        return;
    }
    if (transcript.silent) {
        Log::coordinator().notice(
            QStringLiteral("finish(.noSpeech) \u2014 silent take (%1s peakRMS=%2 len=%3) \u2192 not pasted")
                .arg(LogMessage::format(recorded.seconds, LogMessage::FloatFormat::twoDecimals),
                     LogMessage::format(recorded.peakRMS, LogMessage::FloatFormat::fourDecimals))
                .arg(rawTranscript.size()));
        noSpeech();
        return;
    }
    if (!transcript.cleaned) { // the take was over when its text steps would have run
        Log::coordinator().notice(QStringLiteral("finishProcessing: cancelled during cleaner await \u2192 drop"));
        return;
    }

    afterAnsweredPrompt(generation, [this, cleaned = *transcript.cleaned, rawTranscript, seconds = recorded.seconds,
                                     generation] {
        const PipelineResult result = makePipeline(seconds)->deliver(cleaned, rawTranscript, cancellationCheck(generation));
        settle(result, QString(), QStringLiteral("finish: pipeline reported .cancelled \u2192 drop"));
    });
}

void DictationCoordinator::afterAnsweredPrompt(qint64 generation, std::function<void()> deliver)
{
    const std::shared_ptr<KeyboardHolding> holders = m_services.keyboardHolders;
    const std::shared_ptr<KeychainStore> keychain = m_services.providers.keychain;
    // A prompt the take gave up on is still the user's to answer: it is not on its way out.
    if (!holders || !keychain || m_promptClosedFor != generation || keychain->openPrompts() > 0) {
        deliver();
        return;
    }
    QPointer<DictationCoordinator> self(this);
    holders->whenPromptsGone(
        promptTest(keychain), m_services.timings.answeredPromptGoes,
        [self, deliver = std::move(deliver)](KeyboardHolders left) {
            if (!self)
                return;
            if (left.promptShown)
                Log::coordinator().notice(QStringLiteral("a password prompt is still on screen after the take's was "
                                                         "answered"));
            deliver();
        });
}

void DictationCoordinator::settle(const PipelineResult &result, const QString &logPrefix, const QString &cancelledLine)
{
    switch (result.kind) {
    case PipelineResult::Kind::cancelled:
        if (!cancelledLine.isEmpty())
            Log::coordinator().notice(cancelledLine);
        return;
    case PipelineResult::Kind::pasted:
        if (m_services.paster && m_services.paster->tellsVerdicts()) {
            // "Pasted." once the window the chord goes to has taken the text, not before.
            m_owedWords.push_back({result.text, m_generation});
            m_awaitingVerdict = true;
            Log::coordinator().notice(logPrefix + QStringLiteral("finish: pasting, waiting for the target to take it len=")
                                      + QString::number(result.text.size()));
            return;
        }
        Log::coordinator().notice(logPrefix + QStringLiteral("finish(.success) len=")
                                  + QString::number(result.text.size()));
        pasted(result.text);
        return;
    case PipelineResult::Kind::leftOnClipboard:
        // Kept in the history all the same; nothing landed at the cursor to learn from.
        Log::coordinator().notice(logPrefix + QStringLiteral("finish(.error) not pasted, left on the clipboard len=")
                                  + QString::number(result.text.size()));
        endWithError(CustomerError::withheldFrom(result.withheld));
        return;
    case PipelineResult::Kind::noSpeech:
        Log::coordinator().notice(logPrefix + QStringLiteral("finish(.noSpeech)"));
        noSpeech();
        return;
    }
}

std::shared_ptr<TranscriptionPipeline> DictationCoordinator::makePipeline(double seconds)
{
    QPointer<AppState> state(&m_appState);
    // Nothing is typed where the user types a secret, nor where the keys would go elsewhere than
    // the window in front: a keyring or password prompt on screen and another program's grab of
    // the keyboard take the chord whichever window is the active one; then a password field.
    TranscriptionPipeline::PasteGuard guard = [keychain = m_services.providers.keychain,
                                               reader = m_services.focusedTextReader,
                                               front = m_services.frontmostApplications,
                                               holders = m_services.keyboardHolders] {
        if (holders) {
            const KeyboardHolders held = holders->holders(promptTest(keychain));
            if (held.promptShown)
                return PasteWithheld::keyringPrompt;
            if (held.grabbed)
                return PasteWithheld::keyboardHeld;
        }
        const std::optional<RunningApplication> app = front ? front->frontmostApplication() : std::nullopt;
        if (!app)
            return PasteWithheld::no;
        // Where nothing tells what is on screen, the active window's class has to do.
        if (!holders && keychain && keychain->isPromptWindow(app->identifier, app->name))
            return PasteWithheld::keyringPrompt;
        if (reader && app->pid > 0 && reader->isPasswordFocused(app->pid))
            return PasteWithheld::passwordField;
        return PasteWithheld::no;
    };
    return std::make_shared<TranscriptionPipeline>(
        m_services.paster, m_services.pasteContinuity,
        [state, seconds](const QString &text, const std::optional<QString> &rawText) {
            if (state)
                state->history().appendHistory(text, seconds, rawText);
        },
        std::move(guard));
}

std::function<bool()> DictationCoordinator::cancellationCheck(qint64 generation)
{
    QPointer<DictationCoordinator> self(this);
    return [self, generation] { return !self || self->m_generation != generation; };
}

} // namespace murvane
