#include "Platform/AudioSampleBuffer.h"

namespace murvane {

int AudioSampleBuffer::bytesPerSample() const
{
    switch (sampleType) {
    case SampleType::int16:
        return 2;
    case SampleType::float32:
    case SampleType::int32:
        break;
    }
    return 4;
}

qsizetype AudioSampleBuffer::frameCount() const
{
    if (!hasUsableFormat())
        return 0;
    return data.size() / (qsizetype(channelCount) * bytesPerSample());
}

QString AudioSampleBuffer::describeFormat() const
{
    // The flags use the customary linear-PCM bits (float 0x1, signed integer 0x4, packed 0x8) so
    // the line reads the same as on other platforms; our buffers are always packed and interleaved.
    const bool isFloat = sampleType == SampleType::float32;
    const QString common = isFloat ? QStringLiteral("float32")
                                   : (sampleType == SampleType::int16 ? QStringLiteral("int16") : QStringLiteral("int32"));
    const int flags = (isFloat ? 0x1 : 0x4) | 0x8;
    return QStringLiteral("%1Hz ch=%2 interleaved=yes common=%3 bits=%4 id=lpcm flags=0x%5 bpf=%6")
        .arg(qint64(sampleRate))
        .arg(channelCount)
        .arg(common)
        .arg(bytesPerSample() * 8)
        .arg(flags, 0, 16)
        .arg(bytesPerSample() * channelCount);
}

} // namespace murvane
