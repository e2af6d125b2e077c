/*
 * Converts device buffers into take PCM. create checks the input format and builds one
 * single-channel float32 soxr resampler to AudioFormat::sampleRate. Each convert mixes the
 * buffer's channels into m_mono, resamples that into m_resampled, and packs the result as
 * little-endian int16. Both vectors are reused from call to call. The resampler keeps its filter
 * state between calls, so buffers must arrive in order, and flush comes once, after the last one.
 */
#include "Audio/AudioConverter.h"

#include "Audio/AudioFormat.h"

#include <QtEndian>

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murvane {

namespace {

// `scale` folds the integer-to-float normalisation and the division by channel count into one
// multiply per frame. For int16 stereo, perFrame is 1/32768/2, so samples 16384 and -16384 average
// to 0.
template <typename Sample>
void averageChannels(const char *bytes, qsizetype frames, int channels, double scale, float *out)
{
    const double perFrame = scale / channels;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
            Sample sample;
            // memcpy reads samples at any byte alignment without breaking aliasing rules.
            std::memcpy(&sample, bytes + (frame * channels + channel) * qsizetype(sizeof(Sample)), sizeof sample);
            sum += double(sample);
        }
        out[frame] = float(sum * perFrame);
    }
}

qint16 toInt16(float sample)
{
    // The sample is rounded to the nearest integer, then clamped. 1.0f scales to 32768 and is
    // clamped to 32767, while -1.0f gives -32768.
    const float scaled = std::nearbyint(sample * 32768.0f);
    return qint16(std::clamp(scaled, -32768.0f, 32767.0f));
}

} // namespace

std::unique_ptr<AudioConverter> AudioConverter::create(double inputRate, int inputChannelCount, QString *error)
{
    // Written as !(inputRate > 0) so that a NaN rate is rejected too.
    if (!(inputRate > 0) || inputChannelCount <= 0) {
        if (error)
            *error = QStringLiteral("unusable input format");
        return nullptr;
    }
    // Minimum phase holds back less of the take's end than linear phase (about 20 ms instead
    // of 30) while the take runs; phase response does not matter for speech.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_MINIMUM_PHASE, 0);
    soxr_error_t failure = nullptr;
    // One channel is enough because mixToMono runs first. The null runtime spec leaves soxr's
    // defaults.
    soxr_t resampler = soxr_create(inputRate, AudioFormat::sampleRate, 1, &failure, &io, &quality, nullptr);
    if (!resampler || failure) {
        if (error)
            *error = QString::fromUtf8(failure ? failure : "soxr_create failed");
        soxr_delete(resampler);
        return nullptr;
    }
    return std::unique_ptr<AudioConverter>(new AudioConverter(resampler, inputRate, inputChannelCount));
}

AudioConverter::AudioConverter(soxr *resampler, double inputRate, int inputChannelCount)
    : m_resampler(resampler)
    , m_inputRate(inputRate)
    , m_inputChannelCount(inputChannelCount)
{
}

AudioConverter::~AudioConverter()
{
    soxr_delete(m_resampler);
}

bool AudioConverter::accepts(const AudioSampleBuffer &buffer) const
{
    // An exact double comparison: any other rate or channel count needs a new converter.
    return buffer.sampleRate == m_inputRate && buffer.channelCount == m_inputChannelCount;
}

qsizetype AudioConverter::outputCapacity(double inputRate, qsizetype inputFrames)
{
    // For 480 frames at 48000 Hz: 16000 / 48000 × 480 = 160, plus 16 gives 176.
    return qsizetype(std::ceil(AudioFormat::sampleRate / inputRate * double(inputFrames))) + 16;
}

void AudioConverter::mixToMono(const AudioSampleBuffer &buffer, qsizetype frames)
{
    // resize keeps the vector's capacity, so steady buffer sizes allocate only once.
    m_mono.resize(size_t(frames));
    const char *bytes = buffer.data.constData();
    switch (buffer.sampleType) {
    case AudioSampleBuffer::SampleType::float32:
        // Float mono is copied straight across. Integer mono still goes through averageChannels,
        // which applies its scale.
        if (buffer.channelCount == 1)
            std::memcpy(m_mono.data(), bytes, size_t(frames) * sizeof(float));
        else
            averageChannels<float>(bytes, frames, buffer.channelCount, 1.0, m_mono.data());
        break;
    case AudioSampleBuffer::SampleType::int16:
        averageChannels<qint16>(bytes, frames, buffer.channelCount, 1.0 / 32768.0, m_mono.data());
        break;
    case AudioSampleBuffer::SampleType::int32:
        averageChannels<qint32>(bytes, frames, buffer.channelCount, 1.0 / 2147483648.0, m_mono.data());
        break;
    }
}

Result<QByteArray, QString> AudioConverter::convert(const AudioSampleBuffer &buffer)
{
    const qsizetype frames = buffer.frameCount();
    mixToMono(buffer, frames);

    // soxr takes the whole input and keeps what does not fit the output for the next call; the
    // loop only matters if it ever stops short of the input.
    m_resampled.resize(size_t(outputCapacity(m_inputRate, frames)));
    size_t consumed = 0;
    size_t produced = 0;
    // When the output fills up, it doubles and the loop goes on. When neither input nor output
    // moved, the converter gives up instead of spinning.
    while (true) {
        size_t inputDone = 0;
        size_t outputDone = 0;
        const soxr_error_t failure =
            soxr_process(m_resampler, m_mono.data() + consumed, size_t(frames) - consumed, &inputDone,
                         m_resampled.data() + produced, m_resampled.size() - produced, &outputDone);
        if (failure)
            return Failure{QString::fromUtf8(failure)};
        consumed += inputDone;
        produced += outputDone;
        if (consumed >= size_t(frames))
            break;
        if (produced == m_resampled.size())
            m_resampled.resize(m_resampled.size() * 2);
        else if (inputDone == 0 && outputDone == 0)
            return Failure{QStringLiteral("resampler made no progress")};
    }

    // Only the `produced` samples are packed; the rest of the capacity is left unused.
    return toPcm(m_resampled, produced);
}

QByteArray AudioConverter::flush()
{
    // No input tells soxr the input has ended; it then hands out what its filter holds.
    QByteArray pcm;
    // A tenth of a second of output per round: 1600 samples.
    m_resampled.resize(size_t(AudioFormat::sampleRate / 10));
    for (;;) {
        size_t produced = 0;
        // Null input tells soxr the input has ended. The loop stops on an error or once a round
        // yields nothing, returning what has been gathered.
        if (soxr_process(m_resampler, nullptr, 0, nullptr, m_resampled.data(), m_resampled.size(), &produced))
            return pcm;
        if (produced == 0)
            return pcm;
        pcm += toPcm(m_resampled, produced);
    }
}

QByteArray AudioConverter::toPcm(const std::vector<float> &samples, size_t count)
{
    // Two bytes for each 16-bit sample.
    QByteArray pcm(qsizetype(count) * 2, Qt::Uninitialized);
    char *out = pcm.data();
    for (size_t i = 0; i < count; ++i)
        qToLittleEndian(toInt16(samples[i]), out + i * 2);
    return pcm;
}

} // namespace murvane
