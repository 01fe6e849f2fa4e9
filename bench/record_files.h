// Record files written straight to a device's folder for the benchmarks, and the references the
// record-list benchmarks are held against: a file's read into the block it becomes, and the
// verdict's budget.
#pragma once

#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Reading a whole file into a block of its size (open, read, close), the block written before
// and used again, as a reload of a list reads into the block of the last load.
inline double FileIntoBlockNanos(const std::string& path)
{
    const size_t size = size_t(std::filesystem::file_size(path));
    std::vector<char> block(size + 1, 1);
    return bench::MedianNanos(15, [&] {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        for (size_t at = 0; at < size;) {
            ssize_t n = read(fd, block.data() + at, size - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        close(fd);
        benchmark::DoNotOptimize(block.data());
    });
}

// Runs a list's load of a file of `records` records in the benchmark loop, held against the
// read of that file into its block ("read_us", "vs_read"). The time of each size is kept by
// name, so that the largest size (100,000) also reports how its time grew from that of 10,000
// measured before it in the same run ("ratio_100k_10k"; linear growth is 10).
template <class Load>
void MeasureLoad(benchmark::State& state, const std::string& name, const std::string& file, int records, Load load)
{
    static std::map<std::pair<std::string, int>, double> measured;
    const double read = FileIntoBlockNanos(file);
    const double per_load = bench::TimedLoop(state, load);
    bench::ReportAgainst(state, "read", read, per_load);
    measured[{name, records}] = per_load;
    auto ten = measured.find({name, 10000});
    if (records == 100000 && ten != measured.end() && ten->second > 0)
        state.counters["ratio_100k_10k"] = per_load / ten->second;
    state.SetItemsProcessed(state.iterations() * records);
}

// The budget of one caller's verdict: 20 microseconds.
constexpr double kVerdictBudgetNanos = 20e3;

}  // namespace bench_records
