#pragma once
// Page faults a benchmark's loop caused, per iteration. Memory the allocator hands back to the
// system between iterations and takes again shows here as faults, while timings hide it.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace murvane::bench {

// Minor page faults of the whole process so far.
inline long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Counts from construction to destruction and reports the faults per iteration as "faults".
class PageFaultCounter {
public:
    explicit PageFaultCounter(benchmark::State &state)
        : m_state(state)
        , m_start(minorFaults())
    {
    }
    ~PageFaultCounter()
    {
        m_state.counters["faults"] = benchmark::Counter(double(minorFaults() - m_start), benchmark::Counter::kAvgIterations);
    }
    PageFaultCounter(const PageFaultCounter &) = delete;
    PageFaultCounter &operator=(const PageFaultCounter &) = delete;

private:
    benchmark::State &m_state;
    long m_start;
};

} // namespace murvane::bench
