#pragma once
// Keeps the wave's phase continuous when its speed changes with the overlay state: on a change
// the phase the old speed has reached becomes the new anchor.

#include "Overlay/OverlayState.h"

#include <chrono>

namespace murvane {

struct WavePhaseAccumulator {
    using Clock = std::chrono::steady_clock;

    double anchorPhase = 0.0;
    Clock::time_point anchorDate;

    // anchorPhase + speed(state) × max(0, t − anchorDate), in seconds.
    double phase(OverlayState state, Clock::time_point t) const;
    // Called when the state leaves `oldState` at `now`.
    void reanchor(OverlayState oldState, Clock::time_point now);
};

} // namespace murvane
