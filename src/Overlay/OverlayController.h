#pragma once
// Shows the floating overlay for every dictation state but idle, and hides it by itself a short
// while after an outcome; an error's caption stays until it has had time to be read, even when the
// take is already over (the app is ready for the next one meanwhile). It follows the central state (the take's state and the live caption)
// and, while a take records, the microphone's level; each change reaches the window as a task
// posted to the main loop, in the order the changes came. While the keyring's unlock prompt waits
// for the user, the overlay stays hidden so that it never covers the prompt. Owns the model the overlay's view reads;
// the window is built on the first show that needs it and kept. Main thread only.

#include "App/ErrorReading.h"
#include "Overlay/OverlayLevelMeter.h"
#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayState.h"
#include "Overlay/OverlaySurface.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace murvane {

class AppState;
class AudioRecorder;

class OverlayController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayController)
    Q_PROPERTY(murvane::OverlayModel *model READ modelObject CONSTANT)

public:
    // How long an outcome stays up; tests shorten them.
    struct HideDelays {
        std::chrono::milliseconds success{1000};
        std::chrono::milliseconds noSpeech{1200};
        std::chrono::milliseconds error{ErrorReading::least};
        // An error's caption stays up at least this long per character (a slow reader's pace),
        // up to the limit.
        std::chrono::milliseconds readingPerCharacter{ErrorReading::perCharacter};
        std::chrono::milliseconds readingLimit{ErrorReading::most};
    };

    OverlayController(OverlaySurfaceFactory makeSurface, HideDelays delays, QObject *parent = nullptr);
    // Follows `state` and `recorder` from now on; both outlive the controller.
    void observe(const AppState &state, const AudioRecorder &recorder);
    ~OverlayController() override;

    OverlayModel &model() { return m_model; }
    // None until the first show of a state other than idle.
    OverlaySurface *surface() const { return m_surface.get(); }
    bool isHidePending() const { return m_hideTimer.isActive(); }

    void show(OverlayState state);
    void update(double level);
    void hide();

    // How long an error with this caption stays up.
    std::chrono::milliseconds errorDelay(const QString &caption) const;

private:
    OverlayModel *modelObject() { return &m_model; }
    void captionChanged(const QString &caption);
    void stateChanged();
    void levelMeasured(float rms);
    void unlockPromptChanged();

    const AppState *m_state = nullptr;
    // Smooths the recorder's readings into the waveform's level; rests outside recording.
    OverlayLevelMeter m_meter;
    const OverlaySurfaceFactory m_makeSurface;
    const HideDelays m_delays;
    OverlayModel m_model;
    QTimer m_hideTimer;
    // Declared after the model, which it draws: destroyed first.
    std::unique_ptr<OverlaySurface> m_surface;
};

} // namespace murvane
