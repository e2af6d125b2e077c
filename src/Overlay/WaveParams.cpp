#include "Overlay/WaveParams.h"

#include <algorithm>
#include <cmath>

namespace murvane {

WaveParams WaveParams::forState(OverlayState state, double level)
{
    switch (state) {
    case OverlayState::idle:
        return {};
    case OverlayState::recording:
        return {1.0, std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0), 1.0, 0, 0, 0, 0};
    case OverlayState::processing:
        return {0.5, 0.15, 0.35, 0, 0, 0, 0};
    case OverlayState::success:
        return {0.25, 0.05, 0.2, 0.2, 0.9, 0.4, 1.0};
    case OverlayState::noSpeech:
        return {0.15, 0.03, 0.2, 1.0, 0.6, 0.2, 1.0};
    case OverlayState::error:
        return {0.25, 0.05, 0.2, 1.0, 0.3, 0.25, 1.0};
    }
    return {};
}

double WaveParams::speedOf(OverlayState state)
{
    return forState(state, 0.0).speed;
}

} // namespace murvane
