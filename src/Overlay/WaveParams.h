#pragma once
// The waveform's shader parameters for one overlay state: how large, how lively, how fast and
// in which tint the wave is drawn.

#include "Overlay/OverlayState.h"

namespace murvane {

struct WaveParams {
    double amplitude = 0.0;
    double energy = 0.0;
    double speed = 0.0;
    double tintR = 0.0;
    double tintG = 0.0;
    double tintB = 0.0;
    double tintStrength = 0.0;

    // While recording the energy follows the display level, clamped to 0…1 (a NaN reads as 0).
    static WaveParams forState(OverlayState state, double level);
    // The phase speed of a state, per second; the phase accumulator's static table.
    static double speedOf(OverlayState state);

    friend bool operator==(const WaveParams &, const WaveParams &) = default;
};

} // namespace murvane
