// Costs on the dictation path: the pause segmenter fed a minute of microphone chunks, and one
// history append at the cap.

#include "History/HistoryStore.h"
#include "Transcription/PauseSegmenter.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace murvane;

namespace {

// 60 s of 16 kHz mono s16: speech-like bursts with pauses, so cuts happen on the way.
QByteArray minuteOfSpeech()
{
    constexpr int samples = 60 * 16000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const bool talking = (i / 16000) % 8 < 6; // 6 s of voice, 2 s of quiet
        const double amplitude = talking ? 8000.0 : 40.0;
        const auto sample = qint16(amplitude * std::sin(double(i) * 0.07) * std::sin(double(i) * 0.0013));
        qToLittleEndian(sample, pcm.data() + 2 * i);
    }
    return pcm;
}

} // namespace

// What the instant pipeline does per 20 ms chunk: its RMS, then ingest.
static void BM_PauseSegmenterMinuteIn20msChunks(benchmark::State &state)
{
    const QByteArray pcm = minuteOfSpeech();
    constexpr qsizetype chunk = 640;
    for (auto _ : state) {
        PauseSegmenter segmenter;
        int cuts = 0;
        for (qsizetype at = 0; at < pcm.size(); at += chunk) {
            const QByteArrayView piece(pcm.constData() + at, std::min(chunk, pcm.size() - at));
            if (segmenter.ingest(piece.size(), PauseSegmenter::rms(piece)))
                ++cuts;
        }
        benchmark::DoNotOptimize(cuts);
    }
}
BENCHMARK(BM_PauseSegmenterMinuteIn20msChunks)->Unit(benchmark::kMillisecond);

// The take's peak level at the end of a minute-long take.
static void BM_MaxWindowRMSMinute(benchmark::State &state)
{
    const QByteArray pcm = minuteOfSpeech();
    for (auto _ : state)
        benchmark::DoNotOptimize(PauseSegmenter::maxWindowRMS(pcm));
}
BENCHMARK(BM_MaxWindowRMSMinute)->Unit(benchmark::kMillisecond);

// A full history: every append drops the oldest entry; the caller's cost only, the file being
// rewritten (500 entries, atomically) by the store's writer thread.
static void BM_HistoryAppendAtCap(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.json")));
    const QString text = QStringLiteral("Let's move the design review to Thursday afternoon and ask Priya to "
                                        "bring the latest numbers from the onboarding experiment.");
    for (int i = 0; i < 500; ++i)
        store.append(text, 6.4, text.toLower());
    for (auto _ : state)
        store.append(text, 6.4, text.toLower());
    state.counters["entries"] = double(store.entries().size());
}
BENCHMARK(BM_HistoryAppendAtCap)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
