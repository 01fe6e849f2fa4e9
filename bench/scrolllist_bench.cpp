// The scroll list: drawing a full list screen into a back buffer, and one scroll tick (the
// inertia step and the repaint of the list it causes), each against a frame: the frames' median,
// 99th percentile and slowest.
#include <benchmark/benchmark.h>

#include <string>

#include "QorBitmap.h"
#include "QorDraw.h"
#include "QorScrollList.h"
#include "plat/server.h"
#include "screen_fixture.h"
#include "reference.h"
#include "temp_device.h"
#include "windows.h"

namespace {

// A list whose icon strip and selection bar are drawn here (benchmarks carry no resources): eight
// cells with alpha, and a rounded bar cut as a nine-piece frame.
class BenchList : public CQorScrollList {
public:
    bool MakeImages(HDC ref)
    {
        const int c = GetSystemMetrics(SM_CXICON) > 44 ? 46 : 23;
        if (FAILED(m_strip.CreateSized(ref, c * 8, c, FALSE, TRUE, FALSE, 0)) || FAILED(m_strip.CreateAlpha(TRUE)))
            return false;
        for (int cell = 0; cell < 8; ++cell) {
            const RECT r{cell * c + 2, 2, cell * c + c - 2, c - 2};
            m_strip.FillRect(r, RGB(40 * cell, 120, 200));
            m_strip.FillAlphaRect(r, 200);
        }
        CQorBitmap bar;
        if (FAILED(bar.CreateSized(ref, 20, 20, FALSE, TRUE, FALSE, 0)) || FAILED(bar.CreateAlpha(FALSE))) return false;
        bar.FillRect(RECT{0, 0, 20, 20}, RGB(34, 96, 139));
        if (FAILED(m_selectionFrame.Cut(&bar, FALSE))) return false;
        m_selectionId = 1;
        m_selectionLoaded = true;
        return true;
    }
};

struct ListScreen {
    plat::testing::TempDevice device;
    bool running = false;
    CQorBitmap buffer;
    BenchList* list = nullptr;
    RECT client{0, 0, 0, 0};

    bool Start(int64_t vga, std::string* error)
    {
        if (!bench_screen::StartServer(device, vga, error)) return false;
        running = true;
        client = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        HDC screen = GetDC(nullptr);
        const bool made = SUCCEEDED(buffer.Create(screen, client, FALSE, TRUE, FALSE, 0));
        list = new BenchList();
        const bool images = list->MakeImages(screen);
        ReleaseDC(nullptr, screen);
        if (!made || !images) {
            *error = "no back buffer or list images";
            return false;
        }
        QorGradientFillV(&buffer, client, RGB(0x66, 0x66, 0x66), RGB(0, 0, 0), FALSE);
        list->SetColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(34, 96, 139));
        list->Initialize(nullptr, nullptr, nullptr, QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR | QOR_LIST_SHOWSELECTION,
                         TRUE);
        const int m = client.right / 48, top = client.bottom / 15;
        list->SetRect(m, top, client.right - 2 * m, client.bottom - 2 * top);
        for (int n = 0; n < 200; ++n) {
            if (n % 20 == 0) list->AddHeading(u"Section heading");
            const UINT flags = n % 7 == 0 ? QOR_ITEM_ICON1 : n % 5 == 0 ? QOR_ITEM_ICON0 : 0;
            list->AddItem(n % 3 ? u"Contact name" : u"A longer row of text", UINT(100 + n), flags, 0, FALSE);
            if (n % 10 == 9) list->AddSeparator();
        }
        list->SetSelection(3, TRUE);
        return true;
    }
    ~ListScreen()
    {
        delete list;
        QorScrollListReleaseShared();
        buffer.Destroy();
        if (running) plat::StopInProcessServer();
    }
};

void BM_DrawListScreen(benchmark::State& state)
{
    ListScreen s;
    if (!bench_screen::StartOrSkip(s, state)) return;
    bench::TimedFrames(state, [&] { benchmark::DoNotOptimize(s.list->Draw(&s.buffer, s.client, s.client)); });
}
BENCHMARK(BM_DrawListScreen)->Arg(0)->Arg(1)->ArgName("vga");

// One tick of timer 3100 in inertia, moving the list by 19 pixels, and the list's repaint.
void BM_ScrollTick(benchmark::State& state)
{
    ListScreen s;
    if (!bench_screen::StartOrSkip(s, state)) return;
    CQorScrollList& list = *s.list;
    list.ScrollTo(1000, TRUE);
    double speed = -20.0;
    bench::TimedFrames(state, [&] {
        if (list.GetOffset() >= list.MaxOffset() - 100)
            speed = 20.0;
        else if (list.GetOffset() <= 100)
            speed = -20.0;
        list.m_lastStep = 0;
        list.m_speed = speed;
        list.m_state = QOR_LIST_INERTIA;
        list.OnTimer(IDT_QORLIST_SCROLL);
        benchmark::DoNotOptimize(list.Draw(&s.buffer, s.client, list.m_rcList));
    });
}
BENCHMARK(BM_ScrollTick)->Arg(0)->Arg(1)->ArgName("vga");

}  // namespace
