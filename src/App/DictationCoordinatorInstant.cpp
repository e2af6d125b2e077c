// The instant path of the maker's cloud: pause-cut segments go up while the user speaks, and the
// stop joins and cleans them.

#include "App/AppState.h"
#include "App/DictationCoordinatorTake.h"
#include "App/TranscriptionPipeline.h"
#include "Auth/AccessTokenSource.h"
#include "Auth/AuthSession.h"
#include "Cleanup/PassthroughCleaner.h"
#include "Injection/PasteContinuity.h"
#include "Instant/InstantPolicy.h"
#include "Providers/Cloud/QORCloudTransport.h"
#include "Support/Log.h"
#include "Support/RawEnum.h"
#include "Transcription/SegmentLane.h"

#include <QUuid>

namespace murvane {

using namespace DictationTake;

// Gives an instant session only for the qorCloud provider with the instant pipeline on and no
// cool-off running; otherwise it returns null. It reads m_take's cloud token, so a take must
// already exist when it is called.
std::shared_ptr<InstantPipelineSession> DictationCoordinator::makeInstantSession(const TakeSettings &settings)
{
    const QString language = settings.languageSettings().language;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An invalid m_instantCoolOffUntil means no cool-off was ever set; a valid one holds the
    // instant path back until that moment passes.
    if (settings.provider != STTProvider::qorCloud || !settings.instantPipelineEnabled
        || (m_instantCoolOffUntil.isValid() && now < m_instantCoolOffUntil))
        return nullptr;

    // The new lane becomes m_activeLane: the trip handler and stopInstant judge the take's
    // segments by it, and a later take's lane replaces it.
    auto lane = std::make_shared<SegmentLane>(QUuid::createUuid());
    m_activeLane = lane;
    QPointer<DictationCoordinator> self(this);
    // The handler holds the lane only weakly and acts on the main thread. A trip from a lane that
    // is gone, or is no longer the active one, changes nothing.
    lane->setOnTrip([self, weakLane = std::weak_ptr(lane)] {
        backOnMainThread(self, [weakLane](DictationCoordinator &coordinator) {
            const auto lane = weakLane.lock();
            if (!lane || coordinator.m_activeLane != lane)
                return;
            if (const auto error = lane->tripError()) {
                // When the policy gives no end time for this error, the lane's trip sets no
                // cool-off.
                if (const auto until = InstantPolicy::coolOffUntil(*error, QDateTime::currentDateTimeUtc()))
                    coordinator.m_instantCoolOffUntil = *until;
            }
        });
    });

    // These rules are frozen when the session is made, for its post-processing; the whole-take
    // path freezes its own copies when the take stops.
    const std::shared_ptr<CorrectionsApplying> snippets = frozenRules(m_services.shortcuts);
    const std::shared_ptr<CorrectionsApplying> corrections = frozenRules(m_services.replacements);

    CloudInstantFactory::Request request;
    request.lane = lane;
    request.baseURL = settings.qorCloudURL;
    // A language of "auto" is sent as none.
    request.language = language == QLatin1String("auto") ? std::nullopt : std::optional<QString>(language);
    request.level = settings.cleanupLevel;
    request.vocabulary = settings.vocabulary;
    request.style = settings.style();
    request.mode = settings.effectiveMode();
    // No token source, a failed read or an empty key all give none.
    request.tokenProvider = [token = m_take->cloudToken]() -> std::optional<QString> {
        const Result<QString, KeyringReadError> read = token ? token->get() : Result<QString, KeyringReadError>(QString());
        if (!read || read.value().isEmpty())
            return std::nullopt;
        return read.value();
    };
    request.refreshToken = AccessTokenSource::refreshCallback(m_appState.sharedAuth());
    request.postProcess = [snippets, corrections](const QString &text) {
        return applyRules(*snippets, *corrections, text);
    };
    request.tone = settings.tone;
    request.notes = settings.notes;
    request.send = QORCloudTransport::sendingThrough(*m_providers.services().http);
    return CloudInstantFactory::makeSession(std::move(request), m_services.timings.instant);
}

bool DictationCoordinator::stopInstant(Recorded &recorded)
{
    std::shared_ptr<InstantPipelineSession> session = std::exchange(m_take->instant, nullptr);
    if (!session)
        return false;
    // Without an active lane, the session counts as usable. With one, it needs at least one
    // launched segment and no trip. For example, a lane with 0 segments launched sends the take
    // down the whole-WAV path.
    const bool usable = !m_activeLane || (m_activeLane->launchedCount() >= 1 && !m_activeLane->tripError());
    if (!usable) {
        Log::coordinator().notice(QStringLiteral("[instant] no segment sent or lane tripped \u2192 whole take"));
        session->cancel();
        retire(std::move(session));
        m_activeLane.reset();
        return false;
    }
    // The session is kept here while it stops, so the take can still be dropped meanwhile.
    m_finishingInstant = session;
    QPointer<DictationCoordinator> self(this);
    const qint64 generation = m_take->generation;
    // The audio moves along with the stop (it is the fallback's), never staying behind here.
    session->stop([self, session, recorded = std::move(recorded),
                   generation](std::optional<InstantPipelineSession::Output> output) mutable {
        backOnMainThread(self, [session = std::move(session), output = std::move(output),
                                recorded = std::move(recorded), generation](DictationCoordinator &coordinator) mutable {
            coordinator.onInstantStopped(std::move(session), std::move(output), std::move(recorded), generation);
        });
    });
    return true;
}

void DictationCoordinator::onInstantStopped(std::shared_ptr<InstantPipelineSession> session,
                                            std::optional<InstantPipelineSession::Output> output, Recorded recorded,
                                            qint64 generation)
{
    // The session is forgotten only if it is still the one held; one that replaced it stays.
    if (m_finishingInstant == session)
        m_finishingInstant.reset();
    retire(std::move(session));
    // An output means the segments' text is final, so the audio kept for the fallback is let go of
    // off the main thread.
    if (output) {
        retire(std::move(recorded.wav));
        finishInstant(*output, recorded.seconds, generation);
        return;
    }
    // No output from a take that was superseded or cancelled: the fallback would transcribe a take
    // nobody waits for.
    if (generation != m_generation) {
        Log::coordinator().notice(QStringLiteral("[instant] cancelled during stop \u2192 no fallback"));
        retire(std::move(recorded.wav));
        return;
    }
    Log::coordinator().notice(QStringLiteral("[instant] fast path unavailable \u2192 full-WAV fallback"));
    // The whole take goes the ordinary way with the audio the stop carried along.
    // runTranscriptTask itself drops it if the take has gone.
    runTranscriptTask(std::move(recorded), generation);
}

void DictationCoordinator::finishInstant(const InstantPipelineSession::Output &output, double seconds,
                                         qint64 generation)
{
    // A dropped or superseded take leaves m_take alone; a current one is retired before delivery.
    if (!isStillCurrent(generation, QStringLiteral("[instant] finish")))
        return;
    retire(std::move(m_take));
    Log::coordinator().notice(QStringLiteral("[instant] final len=%1 raw len=%2")
                                  .arg(output.finalText.size())
                                  .arg(output.rawText.size()));
    // The session has already applied the rules and the clean-up.
    afterAnsweredPrompt(generation, [this, output, seconds, generation] {
        // No cancelled line is given, so a delivery cancelled by a newer take ends without a log
        // line.
        settle(makePipeline(seconds)->deliver(output.finalText, output.rawText, cancellationCheck(generation)),
               QStringLiteral("[instant] "), QString());
    });
}

} // namespace murvane
