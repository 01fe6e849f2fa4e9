// Dialrules: opening Calling Rules over 1,000 rules (the file read, the rows made and drawn),
// Phone Block List over 10,000 entries and Ringtones over 1,000 rules (read, sorted, drawn),
// the contact picker over 5,000 contacts (its fill, and a letter jump), and the program's
// start-up to its first paint, at QVGA, each against a frame.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "CallOptionList.h"
#include "DialrulesShared.h"
#include "DialrulesSkin.h"
#include "DlgBlockList.h"
#include "DlgCallingRules.h"
#include "DlgRingtones.h"
#include "DlgSelectContact.h"
#include "PoomContacts.h"
#include "RingtoneRuleList.h"
#include "QorColorScheme.h"
#include "program_scenario.h"
#include "reference.h"
#include "../Dialrules/resource.h"
#include "screen_fixture.h"

namespace {

// The counts set how much data Device writes and so what each benchmark measures; the row counters
// come from the lists themselves, not from these constants.
constexpr int kRules = 1000;
constexpr int kContacts = 5000;
constexpr int kBlockEntries = 10000;
constexpr int kRingtoneRules = 1000;

// Each byte becomes one UTF-16 unit, which is right only for ASCII; the texts built in this file
// are all ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// One QVGA device with its server, the rules file and the contacts, made once for the program.
class Device {
public:
    // The static is built on the first call, so whichever benchmark runs first pays for the setup,
    // before its timed loop begins. A setup that failed is not tried again: later calls get the
    // same object with ok still false.
    static Device& Get()
    {
        static Device device;
        return device;
    }
    // Becomes true only as the constructor's last step, so any early return leaves the device
    // marked unusable.
    bool ok = false;
    std::string error;
    plat::testing::TempDevice dir;
    CQorBitmap buffer;
    RECT client{};

private:
    // The order matters: the server has to run before the screen is measured, and the files and
    // contacts must exist before a benchmark fills a screen from them.
    Device()
    {
        if (!bench_screen::StartServer(dir, 0, &error)) return;
        QorSetSkinProgram(&DialrulesSkin);
        CDlgSelectContact::SetListImages(IDG_ICON_STRIP, IDG_SELECTION_BAR);
        InitSharedResources(GetDesktopWindow(), GetModuleHandleW(nullptr));
        WriteRules();
        WriteBlockList();
        WriteRingtoneRules();
        if (!AddContacts()) return;
        client = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        // The lists are drawn into this bitmap of the screen's size, so the opening benchmarks
        // measure drawing into memory rather than onto the display.
        buffer.CreateSized(nullptr, client.right, client.bottom, FALSE, TRUE, FALSE, 0);
        ok = true;
    }
    void WriteRules()
    {
        CCallOptionList rules(nullptr);
        for (int i = 0; i < kRules; ++i) {
            CallOption* rule = new CallOption;
            InitCallOption(rule);
            // Even rules allow a contact and odd ones refuse a category, so the list holds both
            // kinds in equal numbers.
            rule->kind = i % 2 ? CO_AllowCategoryNever : CO_AllowContactAlways;
            rule->oid = DWORD(0x10000 + i);
            std::u16string text = Wide("Rule number " + std::to_string(i));
            // copy writes no terminating zero, so the end of the text depends on what
            // InitCallOption left in the buffer.
            text.copy(rule->text, text.size());
            // Inserting at the current count appends, which keeps the rules in the order of i.
            rules.InsertAt(rule, rules.GetCount());
        }
    }
    // Both files written as records, in an order the screens have to sort.
    void WriteBlockList()
    {
        std::ofstream out(dir.fs("windows/kuvo_blocklist.dat"), std::ios::binary);
        for (int i = 0; i < kBlockEntries; ++i) {
            BlockEntry entry;
            InitBlockEntry(&entry);
            entry.kind = BLOCK_NUMBER;
            // The area code falls from 999 to 100 and starts again after 900 entries: entry 0 is
            // "(999) 555-1000", entry 899 is "(100) 555-1899" and entry 900 is "(999) 555-1900".
            // The last part grows with i, so no two entries are equal.
            const std::u16string text = Wide("(" + std::to_string(999 - i % 900) + ") 555-" + std::to_string(1000 + i));
            text.copy(entry.text, text.size());
            // The record is the struct's bytes as they lie in memory, so a change to BlockEntry's
            // layout changes this file too.
            out.write(reinterpret_cast<const char*>(&entry), sizeof(entry));
        }
    }
    void WriteRingtoneRules()
    {
        std::ofstream out(dir.fs("windows/kuvo_ringtonerulelist.dat"), std::ios::binary);
        // The bound is inclusive because record 0 is the default rule: 1,001 records are written,
        // one default and 1,000 categories. The names count down, from "Category 1000" in the
        // default record to "Category 0" in the last.
        for (int i = 0; i <= kRingtoneRules; ++i) {
            // The braces clear the record, which gives the strings copied in below, without
            // terminators, their closing zeros.
            RingtoneRule rule{};
            rule.kind = i == 0 ? RINGRULE_DEFAULT : RINGRULE_CATEGORY;
            rule.ring_type = RING_NORMAL;
            const std::u16string name = Wide("Category " + std::to_string(kRingtoneRules - i));
            name.copy(rule.name, name.size());
            const std::u16string path = u"\\windows\\rings\\Chimes.wav", shown = u"Chimes";
            path.copy(rule.sound.szPathName, path.size());
            shown.copy(rule.sound.szDisplayName, shown.size());
            rule.sound.sstType = SND_SOUNDTYPE_FILE;
            out.write(reinterpret_cast<const char*>(&rule), sizeof(rule));
        }
    }
    bool AddContacts()
    {
        IPOutlookApp* app = nullptr;
        if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                    reinterpret_cast<void**>(&app))) ||
            FAILED(app->Logon(0)))
            return false;
        static const char* last[] = {"Adams", "Baker", "Chen", "Diaz",  "Evans", "Fox",  "Garcia", "Hughes",
                                     "Ito",   "Jones", "Khan", "Lopez", "Moore", "Nagy", "Olsen",  "Patel"};
        for (int i = 0; i < kContacts; ++i) {
            IContact* c = nullptr;
            if (FAILED(app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c))) || !c) return false;
            // Sixteen family names are shared by 5,000 contacts, so each occurs 312 or 313 times
            // and only the first name tells such contacts apart.
            std::u16string first = Wide("Person" + std::to_string(i)), family = Wide(last[i % 16]);
            BSTR b1 = SysAllocString(first.c_str()), b2 = SysAllocString(family.c_str());
            c->put_FirstName(b1);
            c->put_LastName(b2);
            // The caller owns strings passed as COM input parameters, so both are freed here after
            // the setters return.
            SysFreeString(b1);
            SysFreeString(b2);
            c->Save();
            c->Release();
        }
        app->Logoff();
        app->Release();
        return true;
    }
};

bool Ready(benchmark::State& state)
{
    Device& d = Device::Get();
    // The message is empty when the server started but the contacts could not be made; that case
    // is reported as "no device".
    if (!d.ok) state.SkipWithError(d.error.empty() ? "no device" : d.error.c_str());
    return d.ok;
}

void BM_CallingRulesOpen(benchmark::State& state)
{
    if (!Ready(state)) return;
    Device& d = Device::Get();
    CDlgCallingRules screen;
    const RECT& c = d.client;
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       // Fill runs in every round, so the time covers making the rows as well as
                       // drawing them.
                       screen.Fill(0);
                       // On a screen of 240 by 320 the arguments come to 5, 22, 230 and 240.
                       DialrulesList().SetRect(5, 22, c.right - 10, c.bottom - 80);
                       DialrulesList().Draw(&d.buffer, c, c);
                   }));
    state.counters["rows"] = DialrulesList().GetCount();
}
BENCHMARK(BM_CallingRulesOpen)->Unit(benchmark::kMillisecond);

// A list screen's opening: its Fill (file read, rows made and sorted) and the list drawn.
template <class Screen>
void BM_ListScreenOpen(benchmark::State& state)
{
    if (!Ready(state)) return;
    Device& d = Device::Get();
    Screen screen;
    const RECT& c = d.client;
    for (auto _ : state) {
        screen.Fill();
        DialrulesList().SetRect(5, 22, c.right - 10, c.bottom - 80);
        DialrulesList().Draw(&d.buffer, c, c);
    }
    // DialrulesList() is shared by the screens, so the count is read here, while it still holds
    // what this screen's last Fill made.
    state.counters["rows"] = DialrulesList().GetCount();
}
BENCHMARK(BM_ListScreenOpen<CDlgBlockList>)->Name("BM_BlockListOpen")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScreenOpen<CDlgRingtones>)->Name("BM_RingtonesOpen")->Unit(benchmark::kMillisecond);

void BM_ContactPickerFill(benchmark::State& state)
{
    if (!Ready(state)) return;
    CDlgSelectContact picker(nullptr, CPoomContacts::Instance(), nullptr, nullptr, TRUE);
    bench::VsFrame(state, bench::TimedLoop(state, [&] { picker.Fill(); }));
    state.counters["rows"] = CDlgSelectContact::List().GetCount();
}
BENCHMARK(BM_ContactPickerFill)->Unit(benchmark::kMillisecond);

void BM_ContactPickerLetterJump(benchmark::State& state)
{
    if (!Ready(state)) return;
    CDlgSelectContact picker(nullptr, CPoomContacts::Instance(), nullptr, nullptr, TRUE);
    // Filled once before the loop, so that only the jump is timed.
    picker.Fill();
    // The index runs modulo 7 and so never reaches the terminating zero. The order makes the list
    // jump both ways, and Z is a letter with which no contact made here begins.
    const WCHAR letters[] = u"PDHAPMZ";
    int i = 0;
    bench::VsFrame(state, bench::TimedLoop(state, [&] { picker.JumpToLetter(letters[i++ % 7]); }));
}
BENCHMARK(BM_ContactPickerLetterJump);

// From the program's start to its main menu on the screen; Exit ends it after each round.
void BM_StartupToFirstPaint(benchmark::State& state)
{
    if (!Ready(state)) return;
    const int I = GetSystemMetrics(SM_CXICON), W = GetSystemMetrics(SM_CXSCREEN);
    // A pixel of the selected first row, left of its text.
    const int x = (W - 5 * I) / 2 + I / 4, y = I + I / 2;
    std::vector<double> samples;
    for (auto _ : state) {
        // The screen is cleared first, so that the menu's first paint shows.
        state.PauseTiming();
        // Without clearing, the menu of the round before could still be on the screen and the
        // pixel would not change.
        HDC screen = GetDC(nullptr);
        const RECT all{0, 0, W, GetSystemMetrics(SM_CYSCREEN)};
        FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(nullptr, screen);
        uint32_t before = 0;
        plat::ReadScreenPixel(x, y, &before);
        state.ResumeTiming();
        const auto start = bench::Clock::now();
        const pid_t pid = plat::testing::SpawnProgram(DIALRULES_PROGRAM);
        // Any change of the pixel from its cleared colour counts as the first paint. A pid of 0
        // means that nothing was started, and the wait is left out.
        const bool painted = pid && plat::testing::WaitFor([&] {
                                 uint32_t now = 0;
                                 return plat::ReadScreenPixel(x, y, &now) && now != before;
                             });
        samples.push_back(bench::NanosSince(start) / 1e6);
        state.PauseTiming();
        if (pid) {
            plat::InjectKeyPress(VK_F1);
            // A program that does not end properly after the key is killed, so that it cannot
            // paint over the next round's screen.
            if (plat::testing::WaitExit(pid, 5000) != 0) kill(pid, SIGKILL);
        }
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("Dialrules did not paint");
            break;
        }
    }
    bench::ReportLatencies(state, samples);
}
// Real time is used because the work happens in another process, whose CPU time is not counted in
// this one's.
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
