/*
 * Builds the 44-byte WAV header from AudioFormat's constants and appends PCM to it. Both paths
 * clamp the data size to maxPcmByteCount so that the 32-bit size fields cannot wrap.
 */
#include "Audio/AudioFormat.h"

#include <QtEndian>

#include <algorithm>

namespace murvane::AudioFormat {

namespace {

void putU32(char *at, quint32 value) { qToLittleEndian(value, at); }
void putU16(char *at, quint16 value) { qToLittleEndian(value, at); }

} // namespace

QByteArray wavHeader(qint64 pcmByteCount)
{
    // A negative count is written as 0.
    const auto dataSize = quint32(std::clamp<qint64>(pcmByteCount, 0, maxPcmByteCount));
    QByteArray header(headerSize, '\0');
    char *bytes = header.data();
    std::copy_n("RIFF", 4, bytes);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data. One
    // second of PCM (32000 bytes) gives 32036.
    putU32(bytes + 4, dataSize + 36);
    std::copy_n("WAVE", 4, bytes + 8);
    std::copy_n("fmt ", 4, bytes + 12);
    putU32(bytes + 16, 16);
    putU16(bytes + 20, 1); // PCM
    putU16(bytes + 22, quint16(channelCount));
    putU32(bytes + 24, quint32(sampleRate));
    putU32(bytes + 28, quint32(bytesPerSecond));
    // The block align is 2 bytes per frame, and the field below holds 16 bits per sample.
    putU16(bytes + 32, quint16(channelCount * bytesPerSample));
    putU16(bytes + 34, quint16(bytesPerSample * 8));
    std::copy_n("data", 4, bytes + 36);
    putU32(bytes + 40, dataSize);
    return header;
}

QByteArray wavFile(const QByteArray &pcm)
{
    // The header and the appended bytes use the same clamped count, so they always agree.
    const qint64 count = std::min<qint64>(pcm.size(), maxPcmByteCount);
    QByteArray file = wavHeader(count);
    file.reserve(headerSize + count);
    file.append(pcm.constData(), qsizetype(count));
    return file;
}

} // namespace murvane::AudioFormat
