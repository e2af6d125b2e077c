/*
 * Shows and hides the overlay surface by state. Idle hides it at once; success, no speech and
 * error hide after their delays; recording and processing keep it up. The surface is made from the
 * factory on the first non-idle state and then reused.
 */
#include "App/OverlayController.h"

#include "Support/Log.h"

namespace murvane {

OverlayController::OverlayController(OverlaySurfaceFactory makeSurface, HideDelays delays, QObject *parent)
    : QObject(parent)
    , m_makeSurface(std::move(makeSurface))
    , m_delays(delays)
{
    // Single shot, so each outcome hides only once; precise, so the delay is kept closely.
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_hideTimer, &QTimer::timeout, this, &OverlayController::hide);
}

OverlayController::~OverlayController() = default;

void OverlayController::show(OverlayState state)
{
    // Any new state cancels a pending hide, so a new take is not hidden by the last outcome's
    // timer.
    m_hideTimer.stop();
    m_model.setState(state);

    if (state == OverlayState::idle) {
        m_model.setCaption(QString());
        m_model.setLevel(0.0);
        if (m_surface)
            m_surface->orderOut();
        return;
    }

    // With no factory, no surface is made, and only the model changes.
    if (!m_surface && m_makeSurface)
        m_surface = m_makeSurface(m_model);
    if (m_surface)
        m_surface->orderFront();

    switch (state) {
    case OverlayState::success:
        m_hideTimer.start(m_delays.success);
        break;
    case OverlayState::noSpeech:
        m_hideTimer.start(m_delays.noSpeech);
        break;
    case OverlayState::error:
        m_hideTimer.start(m_delays.error);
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

// Clears caption and level like idle, but leaves the model's state as it was.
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
