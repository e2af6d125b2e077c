// What the capture queue spends converting one second of a typical device's audio (48 kHz
// stereo float) into the take's 16 kHz mono s16, with one resampler carried through the take.

#include "Audio/AudioConverter.h"
#include "Audio/AudioLevel.h"

#include <QList>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace murvane;

namespace {

constexpr double deviceRate = 48000;

// One second of speech-like audio (two tones and some noise), cut into buffers of `frames`.
QList<AudioSampleBuffer> oneSecond(qsizetype frames)
{
    QList<AudioSampleBuffer> buffers;
    quint32 noise = 12345;
    for (qsizetype first = 0; first < qsizetype(deviceRate); first += frames) {
        AudioSampleBuffer buffer{deviceRate, 2, AudioSampleBuffer::SampleType::float32, {}};
        const qsizetype count = std::min(frames, qsizetype(deviceRate) - first);
        buffer.data.resize(count * 2 * qsizetype(sizeof(float)));
        auto *out = reinterpret_cast<float *>(buffer.data.data());
        for (qsizetype i = 0; i < count; ++i) {
            const double t = double(first + i) / deviceRate;
            noise = noise * 1664525u + 1013904223u;
            const double value = 0.3 * std::sin(2 * std::numbers::pi * 220 * t)
                                 + 0.1 * std::sin(2 * std::numbers::pi * 3100 * t) + 0.02 * (double(noise) / 4294967296.0 - 0.5);
            out[2 * i] = float(value);
            out[2 * i + 1] = float(value * 0.8);
        }
        buffers.append(buffer);
    }
    return buffers;
}

void convertOneSecond(benchmark::State &state, bool withLevel)
{
    const auto buffers = oneSecond(state.range(0));
    auto converter = AudioConverter::create(deviceRate, 2);
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const auto &buffer : buffers) {
            auto pcm = converter->convert(buffer);
            bytes += pcm.value().size();
            if (withLevel)
                benchmark::DoNotOptimize(AudioLevel::displayLevel(AudioLevel::channelZeroRms(buffer)));
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["pcm bytes/s of audio"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

} // namespace

// Buffer sizes: 10 ms, what Qt's PulseAudio source delivers (50 ms), and the whole second at once.
static void BM_ConvertOneSecond(benchmark::State &state) { convertOneSecond(state, false); }
BENCHMARK(BM_ConvertOneSecond)->Arg(480)->Arg(2400)->Arg(48000)->Unit(benchmark::kMicrosecond);

// The same with the display level the recorder computes for every buffer.
static void BM_ConvertOneSecondWithLevel(benchmark::State &state) { convertOneSecond(state, true); }
BENCHMARK(BM_ConvertOneSecondWithLevel)->Arg(2400)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
