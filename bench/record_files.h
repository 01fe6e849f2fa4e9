// Record files written straight to a device's folder for the benchmarks, and the references the
// record-list benchmarks are held against: a file's read into the block it becomes (both timed
// with the CPU's caches emptied first), and the verdict's budget.
#pragma once

#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "RecordFile.h"
#include "reference.h"

namespace bench_records {

// Writes count records, each cleared and then filled by fill(record, index).
template <class Record, class Fill>
void WriteRecords(const std::string& path, int count, Fill fill)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < count; ++i) {
        Record r = {};
        fill(r, i);
        out.write(reinterpret_cast<const char*>(&r), sizeof(r));
    }
}

// An ASCII text into a record's text array (cut to capacity - 1 characters, the rest zero).
inline void SetText(WCHAR* out, size_t capacity, const std::string& text)
{
    size_t n = std::min(text.size(), capacity - 1);
    for (size_t i = 0; i < capacity; ++i) out[i] = i < n ? WCHAR(static_cast<unsigned char>(text[i])) : 0;
}

// Runs op in the benchmark loop (bench::TimedLoop) and reports its time against each named
// reference: "<name>_us" and "vs_<name>" (3.0 is three times the reference).
template <class Op>
void MeasureAgainst(benchmark::State& state, const std::vector<std::pair<std::string, double>>& references, Op op)
{
    const double per_iteration = bench::TimedLoop(state, op);
    for (const auto& [name, nanos] : references) bench::ReportAgainst(state, name, nanos, per_iteration);
}

// Pushes every line of the CPU's caches out to memory: 256 MB, far more than the last level
// holds, written in pieces small enough to be stored through the caches (a large memset may
// bypass them). The buffer is made once and kept.
inline void EvictCaches()
{
    constexpr size_t kBytes = 256u << 20, kPiece = 64u << 10;
    static std::vector<char> buffer(kBytes, 1);
    static char fill = 0;
    ++fill;
    for (size_t at = 0; at < kBytes; at += kPiece) std::memset(buffer.data() + at, fill, kPiece);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
}

// Reads a whole file into a block of its size: open, read, close.
inline void ReadFileInto(const std::string& path, std::vector<char>& block, size_t size)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (size_t at = 0; at < size;) {
        ssize_t n = read(fd, block.data() + at, size - at);
        if (n <= 0) break;
        at += size_t(n);
    }
    close(fd);
    benchmark::DoNotOptimize(block.data());
}

// The times of a load in the runs of the benchmark so far (one a repetition), by list and size.
struct LoadTimes {
    std::vector<double> cold, hot;
};

// Registers a load benchmark's sizes: each iteration is one load after the caches were emptied,
// timed by hand (the emptying is not part of it), a fixed number of times since each emptying
// takes longer than a small load.
inline void ColdLoadIterations(benchmark::internal::Benchmark* b) { b->UseManualTime()->Iterations(12); }

// Runs a list's load of a file of `records` records, measured cold: before each timed load the
// CPU's caches are emptied (EvictCaches), as a phone's few hundred kilobytes of cache hold none
// of a large list. The benchmark's time ("real_ms") is the cold load's; it is held against the
// cold read of that file into its block ("read_us", "vs_read"), the block written before and used
// again, as a reload of a list reads into the block of the last load. The largest size (100,000)
// also reports how the time grew from that of 10,000 measured before it in the same run
// ("ratio_100k_10k", of the medians of the cold loads, against the median over the repetitions of
// 10,000; linear growth is 10).
//
// The same load with the caches kept warm is reported beside it ("hot_ms", "hot_ratio_100k_10k"):
// there the file of 10,000 records fits this machine's last-level cache and that of 100,000 does
// not, so its growth says more about the cache than about the load.
template <class Load>
void MeasureLoad(benchmark::State& state, const std::string& name, const std::string& file, int records, Load load)
{
    static std::map<std::pair<std::string, int>, LoadTimes> measured;
    const size_t size = size_t(std::filesystem::file_size(file));
    std::vector<char> block(size + 1, 1);
    const double read = bench::MedianNanos(
        9, [&] { ReadFileInto(file, block, size); }, EvictCaches);
    block = {};

    std::vector<double> cold;
    for (auto _ : state) {
        EvictCaches();
        const auto start = bench::Clock::now();
        load();
        benchmark::ClobberMemory();
        const double ns = bench::NanosSince(start);
        state.SetIterationTime(ns / 1e9);
        cold.push_back(ns);
    }
    const double cold_ns = bench::Percentile(cold, 0.5);
    load();  // warms the caches for the hot loads
    const double hot_ns = bench::MedianNanos(9, load);
    LoadTimes& times = measured[{name, records}];
    times.cold.push_back(cold_ns);
    times.hot.push_back(hot_ns);

    bench::ReportAgainst(state, "read", read, cold_ns);
    state.counters["cold_ms"] = cold_ns / 1e6;
    state.counters["hot_ms"] = hot_ns / 1e6;
    // Against the median of the runs of 10,000 so far (all repetitions of one size run before
    // the next size), so that one slow run of the smaller size does not set every ratio.
    auto ten = measured.find({name, 10000});
    if (records == 100000 && ten != measured.end()) {
        const double ten_cold = bench::Percentile(ten->second.cold, 0.5);
        const double ten_hot = bench::Percentile(ten->second.hot, 0.5);
        if (ten_cold > 0 && ten_hot > 0) {
            state.counters["ratio_100k_10k"] = cold_ns / ten_cold;
            state.counters["hot_ratio_100k_10k"] = hot_ns / ten_hot;
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
}

// The budget of one caller's verdict: 20 microseconds.
constexpr double kVerdictBudgetNanos = 20e3;

}  // namespace bench_records
