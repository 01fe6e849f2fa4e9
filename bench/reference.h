// The references the benchmarks are held against, measured in the same run: a memcpy of the
// same bytes (pixel and text work), the read of the same file (loads), the write of the same
// bytes (saves) and one frame of a 60 Hz screen, 16.7 ms (what a user waits for); or the target
// set for an operation the user waits on (its budget). Each benchmark reports its reference
// next to its own time as two counters, "<ref>_us" (or "frame_ms") and "vs_<ref>", the ratio of
// its time per iteration (for latencies, of their 99th percentile) to the reference.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "samples.h"

namespace bench {

using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60.0;

inline double NanosSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The median of `rounds` timings of `op`, in nanoseconds; `before` runs untimed ahead of each.
template <typename Op, typename Before>
double MedianNanos(int rounds, Op op, Before before)
{
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        before();
        const auto start = Clock::now();
        op();
        t.push_back(NanosSince(start));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}
template <typename Op>
double MedianNanos(int rounds, Op op)
{
    return MedianNanos(rounds, op, [] {});
}

// One memcpy of `bytes` between buffers that stay in the cache, as the benchmarks' buffers do:
// timed over runs of a few copies like the benchmark loops (TimedLoop).
inline double MemcpyNanos(size_t bytes)
{
    constexpr int kRun = 16;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    const int runs = int(std::clamp<size_t>((256u << 20) / (std::max<size_t>(bytes, 1) * kRun), 31, 2001));
    return MedianNanos(runs,
                       [&] {
                           for (int i = 0; i < kRun; ++i) {
                               std::memcpy(b.data(), a.data(), bytes);
                               benchmark::DoNotOptimize(b.data());
                               benchmark::ClobberMemory();
                           }
                       }) /
           kRun;
}

// Reading a whole file: open, read and close (from the page cache, as the loads find it).
inline double FileReadNanos(const std::string& path)
{
    std::vector<char> buffer(1 << 16);
    return MedianNanos(15, [&] {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        while (read(fd, buffer.data(), buffer.size()) > 0) {}
        close(fd);
    });
}

// Reading a file holding `bytes` (written to a scratch file first).
inline double FileReadNanos(const void* bytes, size_t size)
{
    char path[] = "/tmp/dorvane-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    const char* p = static_cast<const char*>(bytes);
    for (size_t at = 0; at < size;) {
        ssize_t n = write(fd, p + at, size - at);
        if (n <= 0) break;
        at += size_t(n);
    }
    close(fd);
    const double ns = FileReadNanos(path);
    unlink(path);
    return ns;
}

// Writing `bytes` to a new file beside `path` and renaming it over a scratch name, as a save
// does (without a sync).
inline double FileWriteNanos(const std::string& path, size_t bytes)
{
    const std::vector<char> data(bytes, 'x');
    const std::string tmp = path + ".reference", done = path + ".reference.done";
    const double ns = MedianNanos(9, [&] {
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        for (size_t at = 0; at < bytes;) {
            ssize_t n = write(fd, data.data() + at, bytes - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        close(fd);
        rename(tmp.c_str(), done.c_str());
    });
    unlink(done.c_str());
    return ns;
}

// The q-quantile of samples by nearest rank (q = 0.99: the value 99 % of the samples do not
// exceed); 0 without samples.
inline double Percentile(std::vector<double> samples, double q)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t rank = size_t(std::ceil(q * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

// Reports the spread of samples in `unit` ("ms", "us"): "median_<unit>", "p99_<unit>",
// "max_<unit>" (the slowest), "samples", and the figures of `more`, each over this run's samples;
// the samples go to the report (HandSamples), which takes every one of these figures over the
// samples of all runs together.
inline void ReportSpread(benchmark::State& state, const std::vector<double>& samples, const std::string& unit = "ms",
                         std::vector<PooledFigure> more = {})
{
    std::vector<PooledFigure> figures{{"median_" + unit, 0.5}, {"p99_" + unit, 0.99}, {"max_" + unit, 1.0}};
    figures.insert(figures.end(), more.begin(), more.end());
    for (const PooledFigure& f : figures) state.counters[f.name] = Percentile(samples, f.quantile) * f.scale;
    state.counters["samples"] = double(samples.size());
    HandSamples(state, samples, figures);
}

// Reports latencies (in milliseconds): their median, 99th percentile and slowest, the number of
// samples, and the 99th percentile against one frame ("vs_frame").
inline void ReportLatencies(benchmark::State& state, const std::vector<double>& ms)
{
    ReportSpread(state, ms, "ms", {{"vs_frame", 0.99, 1.0 / kFrameMs}});
    state.counters["frame_ms"] = kFrameMs;
}

// Reports `ns_per_iteration` against a reference of `reference_ns` named `name`.
inline void ReportAgainst(benchmark::State& state, const std::string& name, double reference_ns,
                          double ns_per_iteration)
{
    state.counters[name + "_us"] = reference_ns / 1000.0;
    state.counters["vs_" + name] = reference_ns > 0 ? ns_per_iteration / reference_ns : 0;
}

inline void VsMemcpy(benchmark::State& state, size_t bytes, double ns_per_iteration)
{
    ReportAgainst(state, "memcpy", MemcpyNanos(bytes), ns_per_iteration);
}

inline void VsFileRead(benchmark::State& state, const std::string& path, double ns_per_iteration)
{
    ReportAgainst(state, "read", FileReadNanos(path), ns_per_iteration);
}

inline void VsFileRead(benchmark::State& state, const std::vector<uint8_t>& bytes, double ns_per_iteration)
{
    ReportAgainst(state, "read", FileReadNanos(bytes.data(), bytes.size()), ns_per_iteration);
}

inline void VsFileWrite(benchmark::State& state, const std::string& path, size_t bytes, double ns_per_iteration)
{
    ReportAgainst(state, "write", FileWriteNanos(path, bytes), ns_per_iteration);
}

inline void VsFrame(benchmark::State& state, double ns_per_iteration)
{
    state.counters["frame_ms"] = kFrameMs;
    state.counters["vs_frame"] = ns_per_iteration / (kFrameMs * 1e6);
}

// Reports latencies (in milliseconds) against the time the user may wait for them by their
// target, `budget_ms`: their spread (ReportSpread) and their median against the budget
// ("budget_us", "vs_budget").
inline void ReportAgainstBudget(benchmark::State& state, const std::vector<double>& ms, double budget_ms)
{
    ReportSpread(state, ms, "ms", {{"vs_budget", 0.5, 1.0 / budget_ms}});
    state.counters["budget_us"] = budget_ms * 1000.0;
}

// Runs the benchmark loop over `op` and answers the real time of one iteration: the median over
// runs of a few iterations each, measured as the references are, so that a moment the machine
// gives to another process weighs on neither.
template <typename Op>
double TimedLoop(benchmark::State& state, Op op)
{
    constexpr int kRun = 16;
    std::vector<double> runs;
    int in_run = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
        if (++in_run == kRun) {
            runs.push_back(NanosSince(start) / kRun);
            in_run = 0;
            start = Clock::now();
        }
    }
    if (in_run) runs.push_back(NanosSince(start) / in_run);
    if (runs.empty()) return 0;
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Runs the benchmark loop over `op` and answers the real time of each iteration, in milliseconds.
template <typename Op>
std::vector<double> TimeEach(benchmark::State& state, Op op)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        op();
        benchmark::ClobberMemory();
        ms.push_back(NanosSince(start) / 1e6);
    }
    return ms;
}

// Runs the benchmark loop over `op`, one frame per iteration, each timed: the frames' median,
// 99th percentile and slowest (ReportSpread), and the median against one frame ("vs_frame").
// Answers this run's median frame in nanoseconds.
template <typename Op>
double TimedFrames(benchmark::State& state, Op op)
{
    const std::vector<double> ms = TimeEach(state, op);
    ReportSpread(state, ms, "ms", {{"vs_frame", 0.5, 1.0 / kFrameMs}});
    state.counters["frame_ms"] = kFrameMs;
    return Percentile(ms, 0.5) * 1e6;
}

}  // namespace bench
