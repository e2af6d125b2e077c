#pragma once
// One piece of audio as the capture device delivers it, before conversion to the take's format.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace murvane {

struct AudioSampleBuffer {
    enum class SampleType { float32, int16, int32 };

    double sampleRate = 0;
    int channelCount = 0;
    SampleType sampleType = SampleType::float32;
    QByteArray data; // interleaved frames, native byte order
    // When the source took it from the system, on the steady clock; none: when it reached the
    // recorder. Not when it was captured: that follows from the frames before it (the audio's
    // own clock), as pieces are read late and in bursts.
    std::optional<std::chrono::steady_clock::time_point> readAt;

    int bytesPerSample() const;
    // Whole frames in `data`; 0 when the format is unusable.
    qsizetype frameCount() const;
    bool hasUsableFormat() const { return sampleRate > 0 && channelCount > 0; }
    // The format for the log, shaped like "48000Hz ch=1 interleaved=yes common=float32 bits=32
    // id=lpcm flags=0x9 bpf=4".
    QString describeFormat() const;
};

} // namespace murvane
