#pragma once
// The live microphone level that the overlay draws.

#include "Platform/AudioSampleBuffer.h"

namespace murvane {

namespace AudioLevel {

// RMS of the first channel, samples scaled to -1…1.
float channelZeroRms(const AudioSampleBuffer &buffer);
// 0 at or below an RMS of 0.0035 (room noise), 1 from 0.18 up, shaped by a 0.65 power between.
float displayLevel(float rms);

} // namespace AudioLevel

} // namespace murvane
