// Zonefinder's lookup screen: one step of the globe's turn (the globe rectangle) and one whole
// result view with the globe, its marker and the facts, at QVGA and VGA, each against a frame.
#include <benchmark/benchmark.h>

#include <windows.h>

#include "DlgCodeLookup.h"
#include "QorBitmap.h"
#include "QorColorScheme.h"
#include "ZonefinderSkin.h"
#include "plat/device.h"
#include "temp_device.h"
#include "reference.h"

namespace {

struct Screen {
    explicit Screen(const char* size)
    {
        plat::SetDeviceSetting("screen", size);
        plat::SetDeviceSetting("timezone", "UTC");
        QorSetSkinProgram(&ZonefinderSkin);
        lookup = new CDlgCodeLookup();
        lookup->LoadImages(GetDesktopWindow(), GetModuleHandleW(nullptr));
        client = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        lookup->Layout(client);
        buffer.CreateSized(nullptr, client.right, client.bottom, FALSE, TRUE, FALSE, 0);
    }
    ~Screen()
    {
        delete lookup;
        QorSetSkinProgram(nullptr);
    }
    // Keys in 64 (New Zealand) and turns the globe until the result shows.
    bool ShowResult()
    {
        for (int d : {6, 4}) lookup->AddDigit(d);
        lookup->Locate();
        for (int i = 0; i < 64 && lookup->View() != LOOKUP_VIEW_RESULT; ++i)
            lookup->OnTimer(nullptr, LOOKUP_TIMER_GLOBE, 0);
        return lookup->View() == LOOKUP_VIEW_RESULT;
    }
    plat::testing::TempDevice device;
    CDlgCodeLookup* lookup = nullptr;
    RECT client{};
    CQorBitmap buffer;
};

const char* SizeName(int64_t arg) { return arg ? "vga" : "qvga"; }

void BM_GlobeStep(benchmark::State& state)
{
    Screen s(SizeName(state.range(0)));
    const RECT globe = s.lookup->Rects().globe;
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       s.lookup->OnTimer(nullptr, LOOKUP_TIMER_GLOBE, 0);  // no entry: one frame on
                       s.lookup->DrawContent(&s.buffer, s.client, globe);
                   }));
}
BENCHMARK(BM_GlobeStep)->Arg(0)->Arg(1);

void BM_ResultView(benchmark::State& state)
{
    Screen s(SizeName(state.range(0)));
    if (!s.ShowResult()) {
        state.SkipWithError("no result for 64");
        return;
    }
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       benchmark::DoNotOptimize(s.lookup->DrawContent(&s.buffer, s.client, s.client));
                   }));
}
BENCHMARK(BM_ResultView)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
