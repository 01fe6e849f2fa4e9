// Contacts: from its start to the first paint of its window on the framebuffer (the program as
// its own process), and one tab switch with the highlight's slide (the window in this process).
//
// Contacts is found through $DORVANE_CONTACTS, else in the build (Contacts/Contacts).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "ContactsSkin.h"
#include "ContactsWnd.h"
#include "HardwareKeys.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "device_programs.h"
#include "program_scenario.h"
#include "reference.h"
#include "screen_fixture.h"
#include "temp_device.h"

namespace {

// Inside the tab bar's light band and inside the view (QVGA portrait).
const POINT kProbes[] = {{90, 283}, {120, 100}};

bool Painted()
{
    for (const POINT& p : kProbes) {
        uint32_t rgb = 0;
        if (!plat::ReadScreenPixel(p.x, p.y, &rgb) || bench::IsBlank(rgb)) return false;
    }
    return true;
}

bool MainShown() { return bench::HasWindow(u"ClassContacts", true); }

void BM_StartToFirstPaint(benchmark::State& state)
{
    plat::testing::TempDevice device;
    std::string error;
    if (!bench_screen::StartServer(device, 0, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string program = bench::BuiltProgram("DORVANE_CONTACTS", "Contacts/Contacts");
    std::vector<double> samples;
    {
        bench::BlankScreen blank;
        for (auto _ : state) {
            blank.Show();
            if (Painted()) {
                state.SkipWithError("the screen cannot be blanked");
                break;
            }
            const auto start = bench::Clock::now();
            const pid_t pid = bench::StartProgram(program, {"-f"});
            if (!pid) {
                state.SkipWithError(("cannot start " + program).c_str());
                break;
            }
            const bool painted = bench::WaitFor([] { return MainShown() && Painted(); });
            const double ms = bench::NanosSince(start) / 1e6;
            if (HWND main = FindWindowW(u"ClassContacts", nullptr)) PostMessageW(main, WM_QUIT, 0, 0);
            bench::EndedWithin(pid, 10000);
            if (!painted) {
                state.SkipWithError("Contacts did not paint");
                break;
            }
            samples.push_back(ms);
            state.SetIterationTime(ms / 1000.0);
        }
    }
    bench::ReportLatencies(state, samples);
    plat::StopInProcessServer();
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The main window in this process, at QVGA or VGA.
struct Window {
    bool Start(int64_t vga, std::string* error)
    {
        if (!bench_screen::StartServer(device, vga, error)) return false;
        QorSetSkinProgram(&ContactsSkin);
        window = std::make_unique<CContactsWnd>(VIEW_FAVORITES);
        if (!window->Create(CONTACTS_TITLE, nullptr, GetModuleHandleW(nullptr), CONTACTS_CLASS, 0, 0,
                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, WS_VISIBLE)) {
            *error = "the window could not be made";
            return false;
        }
        UpdateWindow(window->GetHwnd());
        return true;
    }
    ~Window()
    {
        window.reset();
        CHardwareKeys::Destroy();
        CPoomContacts::Release();
        QorScrollListReleaseShared();
        QorSetSkinProgram(nullptr);
        plat::StopInProcessServer();
    }
    // A tap on tab i, then the view switch and its paint.
    void TapTab(int i)
    {
        const RECT& r = window->TabBar().TabRect(i);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        HWND hwnd = window->GetHwnd();
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
        plat::testing::PumpMessages();
        UpdateWindow(hwnd);
    }
    plat::testing::TempDevice device;
    std::unique_ptr<CContactsWnd> window;
};

// Favorites to History and back, two tabs each way: the slide takes about 2 x 700 / 3 ms by
// design, the rest is the switch and the repaint.
void BM_TabSwitchWithSlide(benchmark::State& state)
{
    Window w;
    if (!bench_screen::StartOrSkip(w, state)) return;
    int target = VIEW_HISTORY;
    long frames = 0;
    for (auto _ : state) {
        w.TapTab(target);
        if (w.window->GetCurrentViewIndex() != target) {
            state.SkipWithError("the tab did not switch");
            break;
        }
        frames += w.window->TabBar().LastSlideFrames();
        target = target == VIEW_HISTORY ? VIEW_FAVORITES : VIEW_HISTORY;
        // The next tap waits out the ignore period after a slide, off the clock.
        state.PauseTiming();
        const DWORD until = w.window->TabBar().IgnoreUntil();
        while (LONG(until - GetTickCount()) >= 0) Sleep(5);
        state.ResumeTiming();
    }
    state.counters["frames_per_slide"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TabSwitchWithSlide)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
