/*
 * Measures how loud the first channel of a buffer is, then maps that to the overlay's 0…1 level.
 * One templated sum reads each sample type.
 */
#include "Audio/AudioLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murvane::AudioLevel {

namespace {

template <typename Sample>
double sumOfSquares(const AudioSampleBuffer &buffer, qsizetype frames, double scale)
{
    const char *bytes = buffer.data.constData();
    // Each step moves one whole frame, so only channel zero's sample is read. memcpy reads it from
    // any byte offset.
    const qsizetype stride = qsizetype(buffer.channelCount) * qsizetype(sizeof(Sample));
    double sum = 0;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        Sample sample;
        std::memcpy(&sample, bytes + frame * stride, sizeof sample);
        const double value = double(sample) * scale;
        sum += value * value;
    }
    return sum;
}

} // namespace

float channelZeroRms(const AudioSampleBuffer &buffer)
{
    const qsizetype frames = buffer.frameCount();
    // An empty buffer gives 0 rather than dividing by zero frames.
    if (frames == 0)
        return 0;
    double sum = 0;
    switch (buffer.sampleType) {
    case AudioSampleBuffer::SampleType::float32:
        sum = sumOfSquares<float>(buffer, frames, 1.0);
        break;
    case AudioSampleBuffer::SampleType::int16:
        // Integer samples are scaled by their type's limit: -32768 becomes -1.0.
        sum = sumOfSquares<qint16>(buffer, frames, 1.0 / 32768.0);
        break;
    case AudioSampleBuffer::SampleType::int32:
        sum = sumOfSquares<qint32>(buffer, frames, 1.0 / 2147483648.0);
        break;
    }
    return float(std::sqrt(sum / double(frames)));
}

float displayLevel(float rms)
{
    // For example, an RMS of 0.09175 gives a linear value of 0.5, and 0.5^0.65 ≈ 0.64.
    const float linear = std::clamp((rms - 0.0035f) / 0.1765f, 0.0f, 1.0f);
    return std::pow(linear, 0.65f);
}

} // namespace murvane::AudioLevel
