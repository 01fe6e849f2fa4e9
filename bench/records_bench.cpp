// The record lists at ten thousand records and more: screening one caller, evaluating the
// calling rules, loading each file and saving the block list. The screening figures are held
// against the verdict's budget of 20 us ("vs_budget") and the save against writing as many bytes
// ("vs_write").
//
// The loads are first loads, as a user meets them: each round a new list loads the file into
// memory new to it, with the CPU's caches emptied before, as the phone's small caches hold none
// of a large list; in this process (BM_<list>Load, as Dialrules opens a screen: blocks of 128 KB
// and more are mapped afresh for each allocation and given back when freed, so that no round
// reads into memory an earlier one used) or in a process started for the round
// (BM_<list>LoadNewProcess, as a program's start loads its lists). Each reports the rounds'
// median ("median_ms") and slowest ("max_ms"), the plain read of the file into new memory in the
// same rounds ("read_ms", "vs_read"), and "ratio_100k_10k", the growth of the median from 10,000
// to 100,000 records.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BlockList.h"
#include "CallOptionList.h"
#include "RingtoneRuleList.h"
#include "plat/sound.h"
#include "record_files.h"
#include "reference.h"
#include "temp_device.h"
#include "test_contacts.h"

namespace {

using bench_records::FirstLoadRounds;
using bench_records::kVerdictBudgetNanos;
using bench_records::LoadIn;
using bench_records::MeasureAgainst;
using bench_records::MeasureFirstLoad;
using bench_records::SetText;
using bench_records::WriteRecords;

void FillBlock(BlockEntry& e, int i)
{
    e.kind = BLOCK_NUMBER + i % 3;  // numbers, prefixes and area codes
    SetText(e.text, BLOCK_TEXT_CHARS, "1 (" + std::to_string(200 + i % 700) + ") 555-" + std::to_string(10000 + i));
}

void FillCallOption(CallOption& o, int i)
{
    // One busy rule at most, as the writer keeps it; the other kinds in turn.
    static const DWORD kinds[] = {CO_RingerOffTime, CO_AllowContactNever, CO_AllowCategoryNever, CO_AllowContactAlways,
                                  CO_AllowCategoryAlways};
    o.kind = i == 0 ? CO_PhoneOffBusy : kinds[i % 5];
    o.oid = 0x50000000 + i;  // no contact of the store
    o.from_hour = i % 24;
    o.to_hour = (i + 3) % 24;
    SetText(o.text, CALLOPTION_TEXT_CHARS, "Category " + std::to_string(i));
}

void FillRingtone(RingtoneRule& r, int i)
{
    r.kind = i == 0 ? RINGRULE_DEFAULT : (i % 2 ? RINGRULE_CATEGORY : RINGRULE_CONTACT);
    r.ring_type = i % 7;
    r.oid = 0x10000 + i;
    SetText(r.name, RINGRULE_NAME_CHARS, "Rule " + std::to_string(i));
    SetText(r.sound.szPathName, MAX_PATH, "\\Windows\\Rings\\tone" + std::to_string(i) + ".wav");
    r.sound.sstType = static_cast<decltype(r.sound.sstType)>(1);  // a file
}

// One caller, not in the list, tested against 10,000 block entries: every record is tried.
void BM_IsBlocked(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    WriteRecords<BlockEntry>(dev.fs("windows/kuvo_blocklist.dat"), static_cast<int>(state.range(0)), FillBlock);
    CBlockList list(nullptr);
    list.Load();
    CallerInfo caller = {};
    SetText(caller.number, CALLER_TEXT_CHARS, "+44 20 7946 0958");
    caller.oid = 0x20000;
    MeasureAgainst(state, {{"budget", kVerdictBudgetNanos}},
                   [&] { benchmark::DoNotOptimize(list.IsBlocked(&caller)); });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsBlocked)->Arg(10000)->Arg(50000);

// 1,000 calling rules for a caller without a contact (no contacts-store reads).
void BM_Evaluate(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    WriteRecords<CallOption>(dev.fs("windows/kuvo_calloptionlist.dat"), static_cast<int>(state.range(0)),
                             FillCallOption);
    CCallOptionList list(nullptr);
    list.Load();
    CallerInfo caller = {};
    caller.oid = -1;
    MeasureAgainst(state, {{"budget", kVerdictBudgetNanos}}, [&] {
        DWORD flags = 0;
        list.Evaluate(&caller, &flags);
        benchmark::DoNotOptimize(flags);
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Evaluate)->Arg(1000);

// The same rules for a caller who is a contact: the category rules need the contact's
// categories from the contacts store.
void BM_EvaluateForContact(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    WriteRecords<CallOption>(dev.fs("windows/kuvo_calloptionlist.dat"), static_cast<int>(state.range(0)),
                             FillCallOption);
    plat::testing::ContactMaker contacts;
    CallerInfo caller = {};
    caller.oid = contacts.Add(u"Ann", u"Caller", u"Family, Category 999999");
    CCallOptionList list(nullptr);
    list.Load();
    MeasureAgainst(state, {{"budget", kVerdictBudgetNanos}}, [&] {
        DWORD flags = 0;
        list.Evaluate(&caller, &flags);
        benchmark::DoNotOptimize(flags);
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateForContact)->Arg(1000);

// Contacts among the other kinds, in the order a user adds them (not sorted): each record goes
// somewhere inside the list built so far.
void FillMixedBlock(BlockEntry& e, int i)
{
    const int n = (i * 7919) % 100000;  // a fixed shuffle of the numbers
    e.kind = i % 4;
    e.oid = e.kind == BLOCK_CONTACT ? DWORD(0x10000 + n) : 0;
    SetText(e.text, BLOCK_TEXT_CHARS,
            e.kind == BLOCK_CONTACT ? "Name " + std::to_string(n) : "1 (425) 555-" + std::to_string(10000 + n));
}

// The four sizes of each load, in this order: 10,000 is measured before 100,000.
void LoadSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(FirstLoadRounds);
}

// The files of the load benchmarks, on the benchmark's device; the child processes of the loads
// in new processes use the same device.
const char kBlockListFile[] = "windows/kuvo_blocklist.dat";
const char kCallingRulesFile[] = "windows/kuvo_calloptionlist.dat";
const char kRingtoneRulesFile[] = "windows/kuvo_ringtonerulelist.dat";

template <class List>
std::unique_ptr<List> LoadedList(List* list)
{
    benchmark::DoNotOptimize(list->Load());
    return std::unique_ptr<List>(list);
}

void BlockListLoad(benchmark::State& state, LoadIn where)
{
    plat::testing::TempDevice dev;
    const int n = static_cast<int>(state.range(0));
    const std::string file = dev.fs(kBlockListFile);
    WriteRecords<BlockEntry>(file, n, FillMixedBlock);
    MeasureFirstLoad(state, "blocklist", where, "blocklist", file, n,
                     [] { return LoadedList(new CBlockList(nullptr)); });
}
void BM_BlockListLoad(benchmark::State& state) { BlockListLoad(state, LoadIn::ThisProcess); }
BENCHMARK(BM_BlockListLoad)->Apply(LoadSizes);
void BM_BlockListLoadNewProcess(benchmark::State& state) { BlockListLoad(state, LoadIn::NewProcess); }
BENCHMARK(BM_BlockListLoadNewProcess)->Apply(LoadSizes);

void CallingRulesLoad(benchmark::State& state, LoadIn where)
{
    plat::testing::TempDevice dev;
    const int n = static_cast<int>(state.range(0));
    const std::string file = dev.fs(kCallingRulesFile);
    WriteRecords<CallOption>(file, n, FillCallOption);
    MeasureFirstLoad(state, "callingrules", where, "callingrules", file, n,
                     [] { return LoadedList(new CCallOptionList(nullptr)); });
}
void BM_CallingRulesLoad(benchmark::State& state) { CallingRulesLoad(state, LoadIn::ThisProcess); }
BENCHMARK(BM_CallingRulesLoad)->Apply(LoadSizes);
void BM_CallingRulesLoadNewProcess(benchmark::State& state) { CallingRulesLoad(state, LoadIn::NewProcess); }
BENCHMARK(BM_CallingRulesLoadNewProcess)->Apply(LoadSizes);

// With the default rule first; and, at 10,000, a file whose first rule is another (the load puts
// a default rule made from the phone's ring tone in front).
void RingtoneRulesLoad(benchmark::State& state, LoadIn where, bool defaultFirst)
{
    plat::testing::TempDevice dev;
    plat::InstallSoundDefaults();  // the phone's ring tone, for a default rule to be made of
    const int n = static_cast<int>(state.range(0));
    const std::string file = dev.fs(kRingtoneRulesFile);
    WriteRecords<RingtoneRule>(file, n, [&](RingtoneRule& r, int i) {
        FillRingtone(r, i);
        if (!defaultFirst && i == 0) r.kind = RINGRULE_CONTACT;
    });
    MeasureFirstLoad(state, defaultFirst ? "ringtonerules" : "ringtonerules_nodefault", where, "ringtonerules", file, n,
                     [] { return LoadedList(new CRingtoneRuleList()); });
}
void BM_RingtoneRulesLoad(benchmark::State& state) { RingtoneRulesLoad(state, LoadIn::ThisProcess, true); }
BENCHMARK(BM_RingtoneRulesLoad)->Apply(LoadSizes);
void BM_RingtoneRulesLoadNewProcess(benchmark::State& state) { RingtoneRulesLoad(state, LoadIn::NewProcess, true); }
BENCHMARK(BM_RingtoneRulesLoadNewProcess)->Apply(LoadSizes);
void BM_RingtoneRulesLoadNoDefault(benchmark::State& state) { RingtoneRulesLoad(state, LoadIn::ThisProcess, false); }
BENCHMARK(BM_RingtoneRulesLoadNoDefault)->Arg(10000)->Unit(benchmark::kMillisecond)->Apply(FirstLoadRounds);

void BM_SaveBlockList(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    WriteRecords<BlockEntry>(dev.fs("windows/kuvo_blocklist.dat"), static_cast<int>(state.range(0)), FillBlock);
    CBlockList list(nullptr);
    list.Load();
    const std::string file = dev.fs("windows/kuvo_blocklist.dat");
    const double ns = bench::TimedLoop(state, [&] { benchmark::DoNotOptimize(list.Save()); });
    bench::VsFileWrite(state, file, size_t(std::filesystem::file_size(file)), ns);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveBlockList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// As a child started by FirstLoadInNewProcess: one first load, its time on standard output. The
// platform's file layer is used once before (as a program has used it before it loads a list),
// so that what is timed is the load's own work.
int RunFirstLoad(const std::string& what, const std::string& file)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(u"\\windows\\*.none", &found);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    if (what == "read") {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        return ec ? 1 : bench_records::AnswerFirstLoad(bench_records::ReadIntoNewMemory(file, size_t(size)));
    }
    const double faults = bench_records::PageFaults();
    const auto start = bench::Clock::now();
    // Made and loaded, and never destroyed: the process ends with the answer.
    if (what == "blocklist") {
        (new CBlockList(nullptr))->Load();
    } else if (what == "callingrules") {
        (new CCallOptionList(nullptr))->Load();
    } else if (what == "ringtonerules") {
        (new CRingtoneRuleList())->Load();
    } else {
        return 1;
    }
    benchmark::ClobberMemory();
    bench_records::FirstLoad load;
    load.nanos = bench::NanosSince(start);
    load.faults = bench_records::PageFaults() - faults;
    return bench_records::AnswerFirstLoad(load);
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--first-load") == 0) return RunFirstLoad(argv[2], argv[3]);
    // A fixed threshold: every large block is mapped when it is allocated and unmapped when it is
    // freed, instead of being kept for the next allocation of its size.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
