// What xAI's live events cost the network thread over a long take: each segment arrives as two
// interims and a final, and after every event the client reads the running text once (as the
// caption update does). With running totals a message costs its own text, not the whole take.

#include "Providers/Xai/TranscriptReconciler.h"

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

BENCHMARK_MAIN();
