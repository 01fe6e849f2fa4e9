// GDI speed on a QVGA screen: full-screen copies (also at VGA), fills, gradients and one line of
// text, each against a memcpy of the same number of destination bytes.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstring>

#include "golden.h"
#include "reference.h"
#include "temp_device.h"

namespace {

constexpr int kWidth = 240, kHeight = 320;

struct Dib : plat::testing::TestDib {
    explicit Dib(int bpp, int w = kWidth, int h = kHeight) : TestDib(w, h, bpp) {}
};

// Runs `op` in the benchmark loop and reports bytes and the memcpy of as many bytes.
template <typename Op>
void Measure(benchmark::State& state, size_t bytes, Op op)
{
    const double per_op = bench::TimedLoop(state, op);
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
    bench::VsMemcpy(state, bytes, per_op);
}

const size_t kScreen565 = (size_t)kWidth * kHeight * 2;

// A whole screen between two 16-bit surfaces, at QVGA (0) and VGA (1).
void BM_BitBlt565To565(benchmark::State& state)
{
    plat::testing::TempDevice device;
    const int w = state.range(0) ? 480 : kWidth, h = state.range(0) ? 640 : kHeight;
    Dib src(16, w, h), dst(16, w, h);
    Measure(state, size_t(w) * h * 2, [&] { BitBlt(dst.dc, 0, 0, w, h, src.dc, 0, 0, SRCCOPY); });
}
BENCHMARK(BM_BitBlt565To565)->Arg(0)->Arg(1)->ArgName("vga");

void BM_BitBlt24To565(benchmark::State& state)
{
    plat::testing::TempDevice device;
    Dib src(24), dst(16);
    Measure(state, kScreen565, [&] { BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY); });
}
BENCHMARK(BM_BitBlt24To565);

void BM_FillRect565(benchmark::State& state)
{
    plat::testing::TempDevice device;
    Dib dst(16);
    HBRUSH brush = CreateSolidBrush(RGB(0x32, 0x32, 0x32));
    RECT r{0, 0, kWidth, kHeight};
    Measure(state, kScreen565, [&] { FillRect(dst.dc, &r, brush); });
    DeleteObject(brush);
}
BENCHMARK(BM_FillRect565);

void BM_GradientFill565(benchmark::State& state)
{
    plat::testing::TempDevice device;
    Dib dst(16);
    TRIVERTEX v[2] = {{0, 0, 0x2000, 0x6000, 0x1000, 0}, {kWidth, kHeight, 0xE000, 0xF000, 0x9000, 0}};
    GRADIENT_RECT g{0, 1};
    Measure(state, kScreen565, [&] { GradientFill(dst.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V); });
}
BENCHMARK(BM_GradientFill565);

void BM_DrawText20(benchmark::State& state)
{
    plat::testing::TempDevice device;
    Dib dst(16);
    LOGFONTW lf{};
    lf.lfHeight = 14;
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = CLEARTYPE_QUALITY;
    const char16_t face[] = u"Tahoma";
    memcpy(lf.lfFaceName, face, sizeof face);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dst.dc, font);
    SetBkMode(dst.dc, TRANSPARENT);
    SetTextColor(dst.dc, RGB(255, 255, 255));
    const char16_t* text = u"Christopher Wellingt";  // 20 characters
    RECT r{0, 0, kWidth, 20};
    SIZE size{};
    GetTextExtentPoint32W(dst.dc, text, 20, &size);
    size_t bytes = (size_t)size.cx * size.cy * 2;
    Measure(state, bytes, [&] {
        RECT rr = r;
        DrawTextW(dst.dc, text, 20, &rr, DT_VCENTER | DT_NOPREFIX);
    });
    SelectObject(dst.dc, old);
    DeleteObject(font);
}
BENCHMARK(BM_DrawText20);

}  // namespace
