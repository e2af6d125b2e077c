#include "Overlay/OverlayController.h"

#include "App/AppState.h"
#include "Audio/AudioRecorder.h"
#include "Support/Log.h"
#include "Support/MainThread.h"

namespace murvane {

namespace {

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

OverlayController::OverlayController(OverlaySurfaceFactory makeSurface, HideDelays delays, QObject *parent)
    : QObject(parent)
    , m_makeSurface(std::move(makeSurface))
    , m_delays(delays)
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_hideTimer, &QTimer::timeout, this, &OverlayController::hide);
}

OverlayController::~OverlayController() = default;

void OverlayController::observe(const AppState &state, const AudioRecorder &recorder)
{
    m_state = &state;
    connect(&state, &AppState::stateChanged, this, &OverlayController::stateChanged);
    // The live caption is what the overlay's bubble shows: a streaming take's running text, or an
    // error's message after the error state.
    connect(&state, &AppState::liveCaptionChanged, this, [this] {
        postTo(this, [this, caption = m_state->liveCaption()] { captionChanged(caption); });
    });
    connect(&recorder, &AudioRecorder::onLevel, this, &OverlayController::levelMeasured);
    connect(&state, &AppState::unlockPromptUpChanged, this, &OverlayController::unlockPromptChanged);
}

void OverlayController::unlockPromptChanged()
{
    if (!m_surface)
        return;
    // The keyring's prompt waits for the user's answer: nothing of ours lies over it. What the
    // overlay shows comes back once it is answered, if it still has something to show.
    const OverlayState shown = m_model.state();
    const bool takeUnderWay = shown == OverlayState::recording || shown == OverlayState::processing;
    if (m_state->isUnlockPromptUp())
        m_surface->orderOut();
    else if (takeUnderWay || m_hideTimer.isActive())
        m_surface->orderFront();
}

void OverlayController::stateChanged()
{
    const DictationStateKind kind = m_state->stateKind();
    if (kind != DictationStateKind::recording)
        m_meter.displayLevel = 0.0f; // the next take's waveform rises from rest
    // Posted, so the window (built on its first show) never holds up the take's own steps.
    postTo(this, [this, shown = overlayState(kind)] { show(shown); });
}

void OverlayController::captionChanged(const QString &caption)
{
    m_model.setCaption(caption);
    // An error's message arrives just after the error shows: its time to be read starts now.
    if (m_model.state() == OverlayState::error && m_hideTimer.isActive())
        m_hideTimer.start(errorDelay(caption));
}

std::chrono::milliseconds OverlayController::errorDelay(const QString &caption) const
{
    return ErrorReading::timeFor(caption, m_delays.error, m_delays.readingPerCharacter, m_delays.readingLimit);
}

void OverlayController::levelMeasured(float rms)
{
    // Only a take that shows has a waveform.
    if (m_state->stateKind() != DictationStateKind::recording)
        return;
    postTo(this, [this, level = double(m_meter.push(rms))] { update(level); });
}

void OverlayController::show(OverlayState state)
{
    // The take is over before its error has been read: the error stays until its own hide.
    if (state == OverlayState::idle && m_model.state() == OverlayState::error && m_hideTimer.isActive())
        return;
    // Still up: a take under way, or an outcome whose own hide has not come (a busy loop can run
    // the take's move to idle first).
    const bool up = m_hideTimer.isActive() || m_model.state() == OverlayState::recording
                 || m_model.state() == OverlayState::processing;
    m_hideTimer.stop();
    m_model.setState(state);

    if (state == OverlayState::idle) {
        if (up)
            Log::glow().notice(QStringLiteral("idle — ordered out"));
        m_model.setCaption(QString());
        m_model.setLevel(0.0);
        if (m_surface)
            m_surface->orderOut();
        return;
    }

    if (!m_surface && m_makeSurface)
        m_surface = m_makeSurface(m_model);
    if (m_surface && !(m_state && m_state->isUnlockPromptUp()))
        m_surface->orderFront();

    switch (state) {
    case OverlayState::success:
        m_hideTimer.start(m_delays.success);
        break;
    case OverlayState::noSpeech:
        m_hideTimer.start(m_delays.noSpeech);
        break;
    case OverlayState::error:
        m_hideTimer.start(errorDelay(m_model.caption()));
        break;
    case OverlayState::idle:
    case OverlayState::recording:
    case OverlayState::processing:
        break; // stays up until the take moves on
    }
}

void OverlayController::update(double level)
{
    m_model.setLevel(level);
}

void OverlayController::hide()
{
    Log::glow().notice(QStringLiteral("hide() — ordered out"));
    m_hideTimer.stop();
    m_model.setCaption(QString());
    m_model.setLevel(0.0);
    if (m_surface)
        m_surface->orderOut();
}

} // namespace murvane
