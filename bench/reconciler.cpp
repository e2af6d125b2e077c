// What xAI's live events cost the network thread over a long take: each segment arrives as two
// interims and a final, and after every event the client reads the running text once (as the
// caption update does). With running totals a message costs its own text, not the whole take.
// Each row reports its page faults per take ("faults").

#include "Providers/Xai/TranscriptReconciler.h"

#include "PageFaults.h"

#include <benchmark/benchmark.h>

using namespace murvane;

namespace {

GrokRealtimeEvent partial(const QString &text, double start, bool isFinal)
{
    GrokRealtimeEvent event;
    event.type = QStringLiteral("transcript.partial");
    event.text = text;
    event.start = start;
    event.isFinal = isFinal;
    return event;
}

} // namespace

static void BM_ReconcilerLongTake(benchmark::State &state)
{
    const int segments = int(state.range(0));
    const bench::PageFaultCounter faults(state);
    for (auto _ : state) {
        TranscriptReconciler reconciler;
        for (int i = 0; i < segments; ++i) {
            const double start = i * 3.0;
            for (const GrokRealtimeEvent &event :
                 {partial(QStringLiteral("this is"), start, false), partial(QStringLiteral("this is segment"), start, false),
                  partial(QStringLiteral("this is segment %1 of the take.").arg(i), start, true)}) {
                reconciler.apply(event);
                std::lock_guard lock(reconciler.lock());
                benchmark::DoNotOptimize(reconciler.snapshotText());
            }
        }
        GrokRealtimeEvent done;
        done.type = QStringLiteral("transcript.done");
        done.text = QStringLiteral("and the rest.");
        reconciler.apply(done);
    }
    state.SetComplexityN(segments);
}
BENCHMARK(BM_ReconcilerLongTake)->RangeMultiplier(4)->Range(16, 1024)->Complexity()->Unit(benchmark::kMillisecond);

// The merging alone, up to 8,192 segments and the closing remainder: it must grow linearly with
// the number of segments (no event copies the whole finalized text).
static void BM_ReconcilerMergeOnly(benchmark::State &state)
{
    const int segments = int(state.range(0));
    const bench::PageFaultCounter faults(state);
    for (auto _ : state) {
        TranscriptReconciler reconciler;
        for (int i = 0; i < segments; ++i) {
            const double start = i * 3.0;
            reconciler.apply(partial(QStringLiteral("this is"), start, false));
            reconciler.apply(partial(QStringLiteral("this is segment"), start, false));
            reconciler.apply(partial(QStringLiteral("this is segment %1 of the take.").arg(i), start, true));
        }
        GrokRealtimeEvent done;
        done.type = QStringLiteral("transcript.done");
        done.text = QStringLiteral("and the rest.");
        reconciler.apply(done);
        std::lock_guard lock(reconciler.lock());
        benchmark::DoNotOptimize(reconciler.finalTextLocked());
    }
    state.SetComplexityN(segments);
}
BENCHMARK(BM_ReconcilerMergeOnly)->RangeMultiplier(2)->Range(1024, 8192)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
