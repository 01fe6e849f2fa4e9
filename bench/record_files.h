// Record files written straight to a device's folder for the benchmarks, and the references the
// record-list benchmarks are held against (a file's read is bench::FileReadNanos).
#pragma once

#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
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

// The budget of one caller's verdict: 50 microseconds.
constexpr double kVerdictBudgetNanos = 50e3;

}  // namespace bench_records
