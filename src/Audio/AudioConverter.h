#pragma once
// Streams one take's device audio into the take's format (16 kHz mono s16 little-endian): the
// channels are averaged, then one libsoxr resampler carries its filter state from buffer to
// buffer, so pieces join without clicks.

#include "Platform/AudioSampleBuffer.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct soxr;

namespace murvane {

class AudioConverter final {
public:
    // Null, with the reason in `error`, when no resampler can be made for this input.
    static std::unique_ptr<AudioConverter> create(double inputRate, int inputChannelCount, QString *error = nullptr);
    ~AudioConverter();
    AudioConverter(const AudioConverter &) = delete;
    AudioConverter &operator=(const AudioConverter &) = delete;

    double inputRate() const { return m_inputRate; }
    int inputChannelCount() const { return m_inputChannelCount; }
    // The same sample rate and channel count: the resampler carries on. The sample type may differ.
    bool accepts(const AudioSampleBuffer &buffer) const;

    // Output frames reserved for one buffer: ceil(16000 / inputRate × frames) + 16.
    static qsizetype outputCapacity(double inputRate, qsizetype inputFrames);

    // The buffer's audio in the take's format. Empty while the filter is still filling at the
    // start of a take (tens of milliseconds); those samples come out with the following buffers.
    // The error is the resampler's own text.
    [[nodiscard]] Result<QByteArray, QString> convert(const AudioSampleBuffer &buffer);
    // What the filter still holds once the input has ended (the last tens of milliseconds), in
    // the take's format; the converter takes no input after it. Empty on a resampler error.
    [[nodiscard]] QByteArray flush();

private:
    AudioConverter(soxr *resampler, double inputRate, int inputChannelCount);
    void mixToMono(const AudioSampleBuffer &buffer, qsizetype frames);
    static QByteArray toPcm(const std::vector<float> &samples, size_t count);

    soxr *m_resampler;
    double m_inputRate;
    int m_inputChannelCount;
    std::vector<float> m_mono;
    std::vector<float> m_resampled;
};

} // namespace murvane
