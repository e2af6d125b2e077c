#pragma once
// Turns each microphone level reading into the overlay's display level: readings between the
// floor and the ceiling are spread over 0…1 by a gamma curve, and every reading moves the display
// a fixed share of the way there, so the waveform neither flickers nor lags.

namespace murvane {

struct OverlayLevelMeter {
    float floor = 0.004f;
    float ceiling = 0.18f;
    float gamma = 0.65f;
    float smoothing = 0.35f;
    float displayLevel = 0.0f;

    // Returns the new display level.
    float push(float rms);
};

} // namespace murvane
