// A benchmark program of known samples, for the report's test. Each benchmark runs five times
// (as the report runs it), every sample 5 ms but a few:
// - frames: one of 23.3 ms in the third run, so that four runs of five have 5 ms as their
//   slowest;
// - calls: two of 40 ms in the first run and one in each other, so that only the first run has
//   40 ms as its 99th percentile, while the 99th percentile of all 500 is 40 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "reference.h"

namespace {

// 100 samples, the last `slow` of them `slow_ms`.
std::vector<double> Samples(benchmark::State& state, int slow, double slow_ms)
{
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(int(ms.size()) >= 100 - slow ? slow_ms : 5.0);
    return ms;
}

void BM_Frames(benchmark::State& state)
{
    static int run = 0;
    const int slow = run++ == 2 ? 1 : 0;
    bench::ReportSpread(state, Samples(state, slow, 23.3));
}
BENCHMARK(BM_Frames)->Name("BM_ScrollOneScreen/vga:0")->Iterations(100);

void BM_Calls(benchmark::State& state)
{
    static int run = 0;
    const int slow = run++ == 0 ? 2 : 1;
    bench::ReportLatencies(state, Samples(state, slow, 40.0));
}
BENCHMARK(BM_Calls)->Name("BM_CallOnTheDevice/busy:1")->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
