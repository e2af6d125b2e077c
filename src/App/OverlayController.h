#pragma once
// Shows the floating overlay for every dictation state but idle, and hides it by itself a short
// while after an outcome. Owns the model the overlay's view reads; the window is built on the
// first show that needs it and kept. Main thread only.

#include "App/OverlayModel.h"
#include "App/OverlayState.h"
#include "App/OverlaySurface.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace murvane {

class OverlayController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayController)
    Q_PROPERTY(murvane::OverlayModel *model READ modelObject CONSTANT)

public:
    // How long an outcome stays up; tests shorten them.
    struct HideDelays {
        std::chrono::milliseconds success{1000};
        std::chrono::milliseconds noSpeech{1200};
        std::chrono::milliseconds error{3000};
    };

    OverlayController(OverlaySurfaceFactory makeSurface, HideDelays delays, QObject *parent = nullptr);
    ~OverlayController() override;

    OverlayModel &model() { return m_model; }
    // None until the first show of a state other than idle.
    OverlaySurface *surface() const { return m_surface.get(); }
    bool isHidePending() const { return m_hideTimer.isActive(); }

    void show(OverlayState state);
    void update(double level);
    void hide();

private:
    OverlayModel *modelObject() { return &m_model; }

    const OverlaySurfaceFactory m_makeSurface;
    const HideDelays m_delays;
    OverlayModel m_model;
    QTimer m_hideTimer;
    // Declared after the model, which it draws: destroyed first.
    std::unique_ptr<OverlaySurface> m_surface;
};

} // namespace murvane
