// A benchmark's samples handed to bench/report.sh, so that the report takes its figures over the
// samples of every run together: the slowest of all of them, the 99th percentile of all of them,
// never a median of the runs' own figures (which hides the one slow run a user meets).
//
// When $DORVANE_BENCH_SAMPLES names a folder, each set of samples goes to a file of its own
// there, "<program>.<set>", and the run reports the set's number as its counter "samples_set".
// The file's first line names the figures taken over the samples, each "figure:quantile:scale"
// (the sample at that quantile by nearest rank, times the scale); every other line is one sample.
// Without the variable nothing is written.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A figure taken over the pooled samples: the sample at `quantile` (0.5 the median, 1 the
// slowest), times `scale`.
struct PooledFigure {
    std::string name;
    double quantile;
    double scale = 1.0;
};

// The folder samples go to; empty when they are not asked for.
inline std::string SamplesFolder()
{
    const char* dir = std::getenv("DORVANE_BENCH_SAMPLES");
    return dir && *dir ? dir : "";
}

// This program's name, as the report names its output.
inline std::string ProgramName()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
}

// Writes `samples` with the figures to take over them and reports the set's number; nothing
// without samples or a folder. Every run of a benchmark (each repetition, and each of the trial
// runs by which the library finds an iteration count) writes a set of its own; the report reads
// the sets its runs' counters name.
inline void HandSamples(benchmark::State& state, const std::vector<double>& samples,
                        const std::vector<PooledFigure>& figures)
{
    const std::string dir = SamplesFolder();
    if (dir.empty() || samples.empty()) return;
    static std::atomic<int> sets{0};
    const int set = ++sets;
    const std::string path = dir + "/" + ProgramName() + "." + std::to_string(set);
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write the samples to %s\n", path.c_str());
        return;
    }
    for (size_t i = 0; i < figures.size(); ++i)
        std::fprintf(f, "%s%s:%.17g:%.17g", i ? " " : "", figures[i].name.c_str(), figures[i].quantile,
                     figures[i].scale);
    std::fputc('\n', f);
    for (double v : samples) std::fprintf(f, "%.9g\n", v);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write the samples to %s\n", path.c_str());
        return;
    }
    state.counters["samples_set"] = double(set);
}

}  // namespace bench
