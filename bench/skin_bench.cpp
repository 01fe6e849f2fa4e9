// The skin: building the painter's cached images, and painting a skinned screen from them (the
// whole screen, and one list row of it) onto the device's framebuffer, each against a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "../Dialcore/DialcoreSkin.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorSkinPainter.h"
#include "QorSkinWnd.h"
#include "plat/device.h"
#include "plat/server.h"
#include "temp_device.h"
#include "reference.h"
#include "windows.h"

namespace {

// The strings serve both as the value of the device's "screen" setting and as the benchmark label,
// so a change for the label's sake would change the setting too. Any nonzero argument means VGA.
const char* ScreenName(int64_t arg) { return arg ? "vga" : "qvga"; }

// Both benchmarks call this before they create a painter, and BM_Paint before it starts the
// server, so that what follows is sized for the chosen screen.
void UseScreen(const plat::testing::TempDevice& device, int64_t arg)
{
    plat::SetDeviceSetting("screen", ScreenName(arg));
    plat::SetDeviceDir(device.dir());
}

// A screen with a title, two soft-key labels and a few lines of content.
class BenchScreen : public CQorSkinWnd {
public:
    void DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&) override
    {
        RECT r = m_rcTitle;
        r.left += GetSystemMetrics(SM_CXSMICON) / 4;
        QorDrawText(buffer->m_hDC, u"Call Details", &r, DT_NOPREFIX | DT_VCENTER, m_titleFont, RGB(0x33, 0x33, 0x33),
                    TRANSPARENT);
    }
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT&) override
    {
        RECT left = m_rcSoftKeyBar, right = m_rcSoftKeyBar;
        // The halves meet at the middle of the client area: on a client 240 wide, "Back" is
        // centred in the part up to 120 and "Menu" in the part from 120 on.
        left.right = right.left = client.right / 2;
        QorDrawShadowText(buffer->m_hDC, u"Back", &left, DT_CENTER | DT_VCENTER, m_titleFont, RGB(255, 255, 255), 0,
                          TRANSPARENT);
        QorDrawShadowText(buffer->m_hDC, u"Menu", &right, DT_CENTER | DT_VCENTER, m_titleFont, RGB(255, 255, 255), 0,
                          TRANSPARENT);
    }
    int DrawContent(CQorBitmap* buffer, const RECT&, const RECT&) override
    {
        // BM_Paint repeats this formula to place its dirty rectangle; change both together, or the
        // rectangle no longer covers exactly one row.
        const int rowH = GetSystemMetrics(SM_CXICON) * 3 / 4;
        static const WCHAR* const rows[] = {u"Mobile", u"+1 425 555 0100", u"Today 10:42", u"Duration 3:15"};
        RECT r = m_rcContent;
        for (const WCHAR* t : rows) {
            r.bottom = r.top + rowH;
            QorDrawText(buffer->m_hDC, t, &r, DT_NOPREFIX | DT_VCENTER, m_titleFont, RGB(255, 255, 255), TRANSPARENT);
            r.top = r.bottom;
        }
        return 1;
    }
};

// Drains the message queue 20 times with a 5 ms sleep after each, so it takes at least about 100
// ms. An empty queue does not end it early, which leaves time for messages that arrive late.
void Pump()
{
    MSG msg;
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

// Painted as Dialcore paints: the painter has no window, the background is its gradients.
void BM_BuildCaches(benchmark::State& state)
{
    QorSetSkinProgram(&DialcoreSkin);
    plat::testing::TempDevice device;
    UseScreen(device, state.range(0));
    CQorSkinPainter painter;
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       // Reset is inside the timed body so that each pass builds the three images
                       // anew; the figure therefore includes its cost.
                       painter.Reset();
                       painter.BuildBackground(nullptr);
                       painter.BuildTitleBar(nullptr);
                       painter.BuildSoftKeyBar(nullptr);
                       benchmark::DoNotOptimize(painter.m_background.Bits());
                   }));
    state.SetLabel(ScreenName(state.range(0)));
}
BENCHMARK(BM_BuildCaches)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Repaints of the screen's dirty rectangle `part` (0 the whole screen, 1 one list row).
void BM_Paint(benchmark::State& state)
{
    plat::testing::TempDevice device;
    UseScreen(device, state.range(0));
    QorSetSkinProgram(&DialcoreSkin);
    std::string error;
    if (!plat::StartInProcessServer(&error)) return state.SkipWithError(error.c_str());
    {
        // Declared in this order so that the screen, which is handed pointers to the other two, is
        // destroyed first.
        CQorSkinPainter painter;
        CQorBitmap backBuffer;
        BenchScreen screen;
        screen.SetSkin(&backBuffer, &painter, 1, 1);
        if (!screen.Create(u"Bench", nullptr, GetModuleHandleW(nullptr), u"SkinBench", 0, 0, 100, 100, 0, WS_VISIBLE)) {
            plat::StopInProcessServer();
            return state.SkipWithError("no window");
        }
        Pump();  // activation, full screen, first paint: the caches exist from here on
        const HWND hwnd = screen.GetHwnd();
        RECT dirty{0, 0, 0, 0};
        if (state.range(1) == 1) {
            const RECT& c = screen.ContentRect();
            const int rowH = GetSystemMetrics(SM_CXICON) * 3 / 4;
            // The second row: with an icon width of 32, rowH is 24 and the rectangle runs from 24
            // to 48 below the content's top.
            dirty = RECT{c.left, c.top + rowH, c.right, c.top + 2 * rowH};
        }
        bench::VsFrame(state, bench::TimedLoop(state, [&] {
                           // UpdateWindow paints at once, but only if something is invalid, so
                           // each pass must invalidate again. A null rectangle means the whole
                           // client area.
                           InvalidateRect(hwnd, state.range(1) == 1 ? &dirty : nullptr, FALSE);
                           UpdateWindow(hwnd);
                       }));
        state.SetLabel(std::string(ScreenName(state.range(0))) + (state.range(1) ? ", one row" : ", whole screen"));
        screen.Destroy();
    }
    plat::StopInProcessServer();
}
// Screen first, then part: {1, 0} is the whole VGA screen, {0, 1} one row at QVGA.
BENCHMARK(BM_Paint)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
