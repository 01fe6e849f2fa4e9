// Record files written to a device's folder for the benchmarks as the lists save them, and the
// record-list benchmarks are held against: the plain read of a file into new memory (timed as
// the first load of a list is, with the CPU's caches emptied first), and the verdict's budget.
#pragma once

#include <windows.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "RecordFile.h"
#include "plat/device.h"
#include "device_programs.h"
#include "reference.h"

namespace bench_records {

// Writes the file at path (under the current device's fs/ folder) with count records, each
// cleared and then filled by fill(record, index), through the lists' own save: the file lies in
// the page cache as a file the suite saved does.
template <class Record, class Fill>
void WriteRecords(const std::string& path, int count, Fill fill)
{
    const std::string root = plat::DeviceDir() + "/fs/";
    if (path.compare(0, root.size(), root) != 0) throw std::invalid_argument("not a file of the device: " + path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::u16string device = u"\\";
    for (const char c : path.substr(root.size())) device += c == '/' ? u'\\' : char16_t(static_cast<unsigned char>(c));
    const RecordWriter write = [](const void* context, int index, BYTE* out) {
        Record r = {};
        (*static_cast<const Fill*>(context))(r, index);
        std::memcpy(out, &r, sizeof(r));
        return true;
    };
    if (SaveRecordFile(device.c_str(), sizeof(Record), count, write, &fill) != RECFILE_SAVED)
        throw std::runtime_error("cannot write " + path);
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

// Registers a first-load benchmark's sizes: each iteration is one round, timed by hand (the
// emptying of the caches and the list's destruction are not part of it), a fixed number of
// rounds since each emptying takes longer than a small load.
inline void FirstLoadRounds(benchmark::internal::Benchmark* b) { b->UseManualTime()->Iterations(12); }

// The page faults of this process so far (each page of new memory it touched is one).
inline double PageFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// One first load: its time, and the page faults it took.
struct FirstLoad {
    double nanos = -1, faults = 0;
};

// Reads a whole file into memory new to the process: the block is allocated, the file opened,
// read and closed.
inline FirstLoad ReadIntoNewMemory(const std::string& path, size_t size)
{
    const double faults = PageFaults();
    const auto start = bench::Clock::now();
    std::unique_ptr<char[]> block(new char[size + 1]);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        for (size_t at = 0; at < size;) {
            ssize_t n = read(fd, block.get() + at, size - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        close(fd);
    }
    benchmark::DoNotOptimize(block.get());
    FirstLoad read;
    read.nanos = bench::NanosSince(start);
    read.faults = PageFaults() - faults;
    return read;
}

// Where a first load runs: in the benchmark's process (a new list each round, as Dialrules makes
// one for each screen it opens), or in a process of its own started for it (as a program's start
// loads its lists).
enum class LoadIn {
    ThisProcess,
    NewProcess
};

// What a child process started with --first-load WHAT FILE answers: the nanoseconds and the page
// faults of one first load of list WHAT ("read": the plain read of FILE into new memory) on the
// device of $DORVANE_DEVICE, two numbers on a line of their own; none when it failed.
inline int AnswerFirstLoad(const FirstLoad& load)
{
    if (load.nanos < 0) return 1;
    std::printf("%.0f %.0f\n", load.nanos, load.faults);
    std::fflush(stdout);
    return 0;
}

// Starts this program again as a child on the current device to time one first load of `what`
// (see AnswerFirstLoad); nanos is -1 when the child failed.
inline FirstLoad FirstLoadInNewProcess(const std::string& what, const std::string& file)
{
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    int out[2];
    if (self.empty() || pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const pid_t pid = bench::StartProgram(self, {"--first-load", what, file}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string answer;
    char buffer[64];
    for (ssize_t n; pid && (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (pid) waitpid(pid, &status, 0);
    if (!pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) return {};
    char* rest = nullptr;
    FirstLoad load;
    load.nanos = std::strtod(answer.c_str(), &rest);
    load.faults = std::strtod(rest, nullptr);
    return load;
}

// Runs the first load of a list from a file of `records` records, as a user meets it: each round
// a new list (nothing of an earlier load kept) loads the file into memory new to it, after the
// CPU's caches were emptied (EvictCaches: a phone's small caches hold none of a large list). In
// this process (`load` makes, loads and answers the list; its destruction is not timed) or in a
// new process each round (list `what` of the child; see FirstLoadInNewProcess).
//
// Reported: the rounds' median ("median_ms") and slowest ("max_ms") beside their mean
// ("real_ms"); the median of the page faults a load took ("faults": each page of new memory it
// touched is one); the plain read of the file into new memory, timed in the same rounds in the
// same way ("read_ms", its median, and "vs_read", the ratio of the medians); and for 100,000 records
// the growth from 10,000 measured before it in the same run ("ratio_100k_10k", of the medians,
// against the median over the repetitions of 10,000 loaded in the same way; linear growth is 10).
template <class Load>
void MeasureFirstLoad(benchmark::State& state, const std::string& name, LoadIn where, const std::string& what,
                      const std::string& file, int records, Load load)
{
    // By list, by where it loads (a load in a new process against loads in new processes) and
    // by size.
    static std::map<std::tuple<std::string, LoadIn, int>, std::vector<double>> medians;
    const size_t size = size_t(std::filesystem::file_size(file));
    std::vector<double> loads, reads, faults;
    for (auto _ : state) {
        EvictCaches();
        const FirstLoad read =
            where == LoadIn::NewProcess ? FirstLoadInNewProcess("read", file) : ReadIntoNewMemory(file, size);
        EvictCaches();
        FirstLoad first;
        if (where == LoadIn::NewProcess) {
            first = FirstLoadInNewProcess(what, file);
        } else {
            const double before = PageFaults();
            const auto start = bench::Clock::now();
            auto list = load();
            benchmark::ClobberMemory();
            first.nanos = bench::NanosSince(start);
            first.faults = PageFaults() - before;
        }
        if (first.nanos < 0 || read.nanos < 0) {
            state.SkipWithError("the child process of a first load failed");
            return;
        }
        state.SetIterationTime(first.nanos / 1e9);
        loads.push_back(first.nanos / 1e6);
        reads.push_back(read.nanos / 1e6);
        faults.push_back(first.faults);
    }
    bench::ReportSpread(state, loads);
    const double median = bench::Percentile(loads, 0.5), read = bench::Percentile(reads, 0.5);
    state.counters["read_ms"] = read;
    state.counters["vs_read"] = read > 0 ? median / read : 0;
    state.counters["faults"] = bench::Percentile(faults, 0.5);
    std::vector<double>& mine = medians[{name, where, records}];
    mine.push_back(median);
    // Against the median of the runs of 10,000 so far (all repetitions of one size run before the
    // next size), so that one slow run of the smaller size does not set every ratio.
    auto ten = medians.find({name, where, 10000});
    if (records == 100000 && ten != medians.end()) {
        const double ten_median = bench::Percentile(ten->second, 0.5);
        if (ten_median > 0) state.counters["ratio_100k_10k"] = median / ten_median;
    }
    state.SetItemsProcessed(state.iterations() * records);
}

// The budget of one caller's verdict: 20 microseconds.
constexpr double kVerdictBudgetNanos = 20e3;

}  // namespace bench_records
