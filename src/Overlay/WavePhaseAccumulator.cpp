#include "Overlay/WavePhaseAccumulator.h"

#include "Overlay/WaveParams.h"

#include <algorithm>

namespace murvane {

namespace {

double secondsSince(WavePhaseAccumulator::Clock::time_point from, WavePhaseAccumulator::Clock::time_point to)
{
    return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

} // namespace

double WavePhaseAccumulator::phase(OverlayState state, Clock::time_point t) const
{
    return anchorPhase + WaveParams::speedOf(state) * secondsSince(anchorDate, t);
}

void WavePhaseAccumulator::reanchor(OverlayState oldState, Clock::time_point now)
{
    anchorPhase = phase(oldState, now);
    anchorDate = now;
}

} // namespace murvane
