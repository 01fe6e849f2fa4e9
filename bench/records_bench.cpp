// The record lists at ten thousand records: screening one caller and evaluating the calling
// rules (against a frame), loading each file (against reading it) and saving the block list
// (against writing as many bytes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BlockList.h"
#include "CallOptionList.h"
#include "RingtoneRuleList.h"
#include "record_files.h"
#include "reference.h"
#include "temp_device.h"
#include "test_contacts.h"

namespace {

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
    RecordTextCopy(caller.number, u"+44 20 7946 0958", CALLER_TEXT_CHARS);
    caller.oid = 0x20000;
    bench::VsFrame(state, bench::TimedLoop(state, [&] { benchmark::DoNotOptimize(list.IsBlocked(&caller)); }));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsBlocked)->Arg(10000);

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
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       DWORD flags = 0;
                       list.Evaluate(&caller, &flags);
                       benchmark::DoNotOptimize(flags);
                   }));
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
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       DWORD flags = 0;
                       list.Evaluate(&caller, &flags);
                       benchmark::DoNotOptimize(flags);
                   }));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateForContact)->Arg(1000);

void BM_LoadBlockList(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    WriteRecords<BlockEntry>(dev.fs("windows/kuvo_blocklist.dat"), static_cast<int>(state.range(0)), FillBlock);
    const double ns = bench::TimedLoop(state, [&] {
        CBlockList list(nullptr);
        benchmark::DoNotOptimize(list.Load());
    });
    bench::VsFileRead(state, dev.fs("windows/kuvo_blocklist.dat"), ns);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadBlockList)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadCallOptions(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    WriteRecords<CallOption>(dev.fs("windows/kuvo_calloptionlist.dat"), static_cast<int>(state.range(0)),
                             FillCallOption);
    const double ns = bench::TimedLoop(state, [&] {
        CCallOptionList list(nullptr);
        benchmark::DoNotOptimize(list.Load());
    });
    bench::VsFileRead(state, dev.fs("windows/kuvo_calloptionlist.dat"), ns);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadCallOptions)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadRingtoneRules(benchmark::State& state)
{
    plat::testing::TempDevice dev;
    WriteRecords<RingtoneRule>(dev.fs("windows/kuvo_ringtonerulelist.dat"), static_cast<int>(state.range(0)),
                               FillRingtone);
    const double ns = bench::TimedLoop(state, [&] {
        CRingtoneRuleList list;
        benchmark::DoNotOptimize(list.Load());
    });
    bench::VsFileRead(state, dev.fs("windows/kuvo_ringtonerulelist.dat"), ns);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadRingtoneRules)->Arg(10000)->Unit(benchmark::kMillisecond);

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
