#include "Overlay/OverlayLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace murvane {

float OverlayLevelMeter::push(float rms)
{
    const float clipped = std::min(rms, ceiling);
    float target = 0.0f;
    // Written so that a NaN reading lands here too and pulls towards rest.
    if (clipped > 0.0f && clipped > floor) {
        const float range = std::max(ceiling - floor, std::numeric_limits<float>::denorm_min());
        target = std::pow((clipped - floor) / range, gamma);
    }
    const float next = displayLevel + (target - displayLevel) * smoothing;
    displayLevel = std::isnan(next) ? 0.0f : std::clamp(next, 0.0f, 1.0f);
    return displayLevel;
}

} // namespace murvane
