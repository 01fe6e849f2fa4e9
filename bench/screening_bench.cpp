// Screening one incoming caller end to end, as Dialcore does it: the verdict over 10,000
// block entries, 1,000 calling rules and the ringer profile, then the ringtone choice among
// 1,000 ringtone rules. Held against the verdict's budget of 20 us ("vs_budget") and against
// reading the three files once ("vs_read"). The same caller screened again and again finds the
// registry and the contacts store as the last screening left them; BM_ScreenNewCall gives each
// screening what a real call brings: the phone's new state values and a contact not read lately.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CallScreener.h"
#include "CallerContact.h"
#include "StateNotifications.h"
#include "plat/sound.h"
#include "plat/text.h"
#include "snapi.h"
#include "reference.h"
#include "record_files.h"
#include "temp_device.h"
#include "test_contacts.h"

namespace {

using bench_records::kVerdictBudgetNanos;
using bench_records::MeasureAgainst;
using bench_records::SetText;
using bench_records::WriteRecords;

void FillBlock(BlockEntry& e, int i)
{
    e.kind = i % 4;  // contacts, numbers, prefixes and area codes
    e.oid = e.kind == BLOCK_CONTACT ? DWORD(0x40000000 + i) : 0;
    SetText(e.text, BLOCK_TEXT_CHARS, "1 (" + std::to_string(200 + i % 700) + ") 555-" + std::to_string(10000 + i));
}

void FillCallOption(CallOption& o, int i)
{
    // None of the rules names the caller, so that every one of them is tried.
    static const DWORD kinds[] = {CO_RingerOffTime, CO_AllowContactNever, CO_AllowCategoryNever, CO_AllowContactAlways,
                                  CO_AllowCategoryAlways};
    o.kind = i == 0 ? CO_PhoneOffBusy : kinds[i % 5];
    o.oid = 0x50000000 + i;
    o.from_hour = i % 24;
    o.to_hour = (i + 3) % 24;
    SetText(o.text, CALLOPTION_TEXT_CHARS, "Category " + std::to_string(i));
}

void FillRingtone(RingtoneRule& r, int i)
{
    r.kind = i == 0 ? RINGRULE_DEFAULT : (i % 2 ? RINGRULE_CATEGORY : RINGRULE_CONTACT);
    r.ring_type = i % 7;
    r.oid = 0x10000 + i;
    SetText(r.name, RINGRULE_NAME_CHARS, i == 0 ? "Default ringtone" : "Rule " + std::to_string(i));
    SetText(r.sound.szPathName, MAX_PATH, "\\windows\\rings\\Chimes.wav");
    r.sound.sstType = SND_SOUNDTYPE_FILE;
}

class ScreeningDevice {
public:
    ScreeningDevice()
    {
        plat::InstallSoundDefaults();
        WriteRecords<BlockEntry>(dev.fs("windows/kuvo_blocklist.dat"), 10000, FillBlock);
        WriteRecords<CallOption>(dev.fs("windows/kuvo_calloptionlist.dat"), 1000, FillCallOption);
        WriteRecords<RingtoneRule>(dev.fs("windows/kuvo_ringtonerulelist.dat"), 1000, FillRingtone);
    }
    // Reading the three files once.
    double ReadNanos() const
    {
        return bench::FileReadNanos(dev.fs("windows/kuvo_blocklist.dat")) +
               bench::FileReadNanos(dev.fs("windows/kuvo_calloptionlist.dat")) +
               bench::FileReadNanos(dev.fs("windows/kuvo_ringtonerulelist.dat"));
    }
    plat::testing::TempDevice dev;
};

// What the verdict must ask the platform for this caller, once each: the clock (for the
// ringer-off windows), the calendar (for the busy rule) and, for a contact, the contact's
// categories and ringtone from the contacts store. Reported beside the screening ("platform_us",
// "vs_platform") as the part of it that the rule lists cannot make faster.
double PlatformReadsNanos(const CallerInfo& caller)
{
    return bench::MedianNanos(201, [&] {
        SYSTEMTIME now;
        GetLocalTime(&now);
        benchmark::DoNotOptimize(now);
        benchmark::DoNotOptimize(IsCalendarBusy());
        CCallerContact contact;
        benchmark::DoNotOptimize(contact.Categories(&caller));
    });
}

void Screen(benchmark::State& state, const ScreeningDevice& device, CCallScreener& screener, LONG oid)
{
    RingtoneRule rule;
    const double read = device.ReadNanos();
    CallerInfo caller = {};
    caller.oid = oid;
    const double platform = PlatformReadsNanos(caller);
    MeasureAgainst(state, {{"budget", kVerdictBudgetNanos}, {"read", read}, {"platform", platform}}, [&] {
        screener.SetCaller(u"+44 20 7946 0958");
        screener.SetCallerOid(oid);
        DWORD flags = 0;
        const int verdict = screener.Screen(&flags);
        benchmark::DoNotOptimize(verdict);
        benchmark::DoNotOptimize(screener.ChooseRingtone(&rule));
    });
}

// A caller who is no contact: no contacts-store reads.
void BM_ScreenUnknownCall(benchmark::State& state)
{
    ScreeningDevice device;
    CCallScreener screener;
    Screen(state, device, screener, -1);
}
BENCHMARK(BM_ScreenUnknownCall)->Unit(benchmark::kMicrosecond);

// A contact filed under categories no rule names: the category rules and the ringtone choice
// read the contact's categories and its own ringtone from the store.
void BM_ScreenContactCall(benchmark::State& state)
{
    ScreeningDevice device;
    plat::testing::ContactMaker contacts;
    const LONG oid = contacts.Add(u"Ann", u"Caller", u"Family, Category 999999");
    CCallScreener screener;
    Screen(state, device, screener, oid);
}
BENCHMARK(BM_ScreenContactCall)->Unit(benchmark::kMicrosecond);

// Each screening after the phone has written the call's state values, as it does before
// Dialcore screens, for the next of 100 contacts in turn: what the registry and the contacts store
// answered the screening before no longer stands. Timed by hand, the writes outside the time.
void BM_ScreenNewCall(benchmark::State& state)
{
    ScreeningDevice device;
    plat::testing::ContactMaker contacts;
    std::vector<LONG> oids;
    for (int i = 0; i < 100; ++i)
        oids.push_back(
            contacts.Add(u"Ann" + plat::Utf8ToWide(std::to_string(i)), u"Caller", u"Family, Category 999999"));
    CCallScreener screener;
    RingtoneRule rule;
    std::vector<double> us;
    size_t k = 0;
    for (auto _ : state) {
        const LONG oid = oids[k++ % oids.size()];
        const std::u16string number = u"+44 20 7946 " + plat::Utf8ToWide(std::to_string(1000 + k % 9000));
        if (FAILED(RegistrySetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEINCOMINGCALLERCONTACT_VALUE, DWORD(oid)))) {
            state.SkipWithError("the phone's state could not be written");
            break;
        }
        const auto start = bench::Clock::now();
        screener.SetCaller(number.c_str());
        screener.SetCallerOid(oid);
        DWORD flags = 0;
        benchmark::DoNotOptimize(screener.Screen(&flags));
        benchmark::DoNotOptimize(screener.ChooseRingtone(&rule));
        us.push_back(bench::NanosSince(start) / 1e3);
        state.SetIterationTime(us.back() / 1e6);
    }
    // The median against the verdict's budget.
    bench::ReportSpread(state, us, "us", {{"vs_budget", 0.5, 1e3 / kVerdictBudgetNanos}});
    // Beside it, the part of it the platform answers, measured alike: the clock, the calendar
    // and the contact's categories and ringtone, each after the phone's write, for the next
    // contact in turn ("platform_us" and "platform_p99_us").
    std::vector<double> platform;
    for (int i = 0; i < 2001; ++i) {
        CallerInfo caller = {};
        caller.oid = oids[k++ % oids.size()];
        RegistrySetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEINCOMINGCALLERCONTACT_VALUE, DWORD(caller.oid));
        const auto start = bench::Clock::now();
        SYSTEMTIME now;
        GetLocalTime(&now);
        benchmark::DoNotOptimize(now);
        benchmark::DoNotOptimize(IsCalendarBusy());
        CCallerContact contact;
        SNDFILEINFO sound;
        benchmark::DoNotOptimize(contact.Categories(&caller));
        benchmark::DoNotOptimize(contact.Ringtone(&caller, &sound));
        platform.push_back(bench::NanosSince(start) / 1e3);
    }
    state.counters["platform_us"] = bench::Percentile(platform, 0.5);
    state.counters["platform_p99_us"] = bench::Percentile(platform, 0.99);
}
BENCHMARK(BM_ScreenNewCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
