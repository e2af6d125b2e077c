#pragma once
// Take audio for tests: 16 kHz mono s16 PCM of a steady level, so the loudness measures (chunk
// RMS, 100 ms window peak) come out at exactly that level.

#include <QByteArray>

namespace murvane::test {

// Samples of constant magnitude (alternating sign) whose RMS is `rms` (0…1).
QByteArray steadyPcm(double seconds, double rms);
inline QByteArray silentPcm(double seconds) { return steadyPcm(seconds, 0.0); }

} // namespace murvane::test
