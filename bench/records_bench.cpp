// The record lists at ten thousand records and more: screening one caller, evaluating the
// calling rules, loading each file and saving the block list. The screening figures are held
// against the verdict's budget of 20 us ("vs_budget") and the save against writing as many bytes
// ("vs_write").
//
// The loads are measured cold: the CPU's caches are emptied before each timed load, and before
// each timed read of the file that is their reference, as the phone's small caches hold none of
// a large list. Their time ("real_ms") is the cold load's, held against the cold read of the same
// file into its block ("read_us", "vs_read"), and "ratio_100k_10k" is the cold growth from 10,000
// to 100,000 records. The same loads with warm caches are reported beside them ("hot_ms",
// "hot_ratio_100k_10k"); there the growth mostly shows that 10,000 records fit this machine's
// last-level cache and 100,000 do not.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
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

using bench_records::ColdLoadIterations;
using bench_records::kVerdictBudgetNanos;
using bench_records::MeasureAgainst;
using bench_records::MeasureLoad;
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
    b->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(ColdLoadIterations);
}

void BM_BlockListLoad(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    const int n = static_cast<int>(state.range(0));
    const std::string file = dev.fs("windows/kuvo_blocklist.dat");
    WriteRecords<BlockEntry>(file, n, FillMixedBlock);
    // As Dialcore does when another program changed the list: the same list loaded again.
    CBlockList list(nullptr);
    list.Load();
    MeasureLoad(state, "blocklist", file, n, [&] { benchmark::DoNotOptimize(list.Load()); });
}
BENCHMARK(BM_BlockListLoad)->Apply(LoadSizes);

void BM_CallingRulesLoad(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    const int n = static_cast<int>(state.range(0));
    const std::string file = dev.fs("windows/kuvo_calloptionlist.dat");
    WriteRecords<CallOption>(file, n, FillCallOption);
    CCallOptionList list(nullptr);
    list.Load();
    MeasureLoad(state, "callingrules", file, n, [&] { benchmark::DoNotOptimize(list.Load()); });
}
BENCHMARK(BM_CallingRulesLoad)->Apply(LoadSizes);

// With the default rule first; and, at 10,000, a file whose first rule is another (the load puts
// a default rule in front).
void LoadRingtoneRules(benchmark::State& state, bool defaultFirst)
{
    plat::testing::TempDevice dev;
    plat::InstallSoundDefaults();  // the phone's ring tone, for a default rule to be made of
    const int n = static_cast<int>(state.range(0));
    const std::string file = dev.fs("windows/kuvo_ringtonerulelist.dat");
    WriteRecords<RingtoneRule>(file, n, [&](RingtoneRule& r, int i) {
        FillRingtone(r, i);
        if (!defaultFirst && i == 0) r.kind = RINGRULE_CONTACT;
    });
    CRingtoneRuleList list;
    list.Load();
    MeasureLoad(state, defaultFirst ? "ringtonerules" : "ringtonerules_nodefault", file, n,
                [&] { benchmark::DoNotOptimize(list.Load()); });
}
void BM_RingtoneRulesLoad(benchmark::State& state) { LoadRingtoneRules(state, true); }
BENCHMARK(BM_RingtoneRulesLoad)->Apply(LoadSizes);
void BM_RingtoneRulesLoadNoDefault(benchmark::State& state) { LoadRingtoneRules(state, false); }
BENCHMARK(BM_RingtoneRulesLoadNoDefault)->Arg(10000)->Unit(benchmark::kMillisecond)->Apply(ColdLoadIterations);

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
