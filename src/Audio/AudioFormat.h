#pragma once
// The take's audio as every speech-to-text client uploads it: 16 kHz mono signed 16-bit
// little-endian PCM behind a canonical 44-byte RIFF/WAVE header.

#include <QByteArray>
#include <QtGlobal>

namespace murvane {

namespace AudioFormat {

inline constexpr int sampleRate = 16000;
inline constexpr int channelCount = 1;
inline constexpr int bytesPerSample = 2;
inline constexpr int bytesPerSecond = sampleRate * channelCount * bytesPerSample; // 32,000
inline constexpr int headerSize = 44;
// The RIFF chunk size (PCM bytes + 36) must fit 32 bits; kept even so no sample is split.
inline constexpr qint64 maxPcmByteCount = 4294967258;

// The fixed header for `pcmByteCount` bytes of PCM. Counts beyond maxPcmByteCount (over 37
// hours) are written as maxPcmByteCount.
QByteArray wavHeader(qint64 pcmByteCount);
// The header followed by the PCM bytes unchanged; PCM beyond maxPcmByteCount is cut off so the
// size fields always describe the data that follows.
QByteArray wavFile(const QByteArray &pcm);
// Seconds of audio in `pcmByteCount` bytes of take PCM.
inline double seconds(qint64 pcmByteCount) { return double(pcmByteCount) / bytesPerSecond; }

} // namespace AudioFormat

} // namespace murvane
