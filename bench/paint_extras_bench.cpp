// The painting extras' pixel routines over a whole screen: the tint of a disabled button's
// overlay, a rounded gradient and a diagonal gradient, at 16 and 24 bits per pixel, each against
// a memcpy of the screen's bytes.
#include <benchmark/benchmark.h>

#include "QorBitmap.h"
#include "QorPaintExtras.h"
#include "reference.h"
#include "temp_device.h"
#include "windows.h"

namespace {

const int kWidth = 480, kHeight = 640;

struct Canvas {
    explicit Canvas(int bpp)
    {
        bitmap.CreateSized(nullptr, kWidth, kHeight, FALSE, TRUE, FALSE, bpp);
        bitmap.FillRect(RECT{0, 0, kWidth, kHeight}, RGB(92, 93, 92));
        // A quarter of the pixels are the key, as around a button's rounded face.
        bitmap.FillRect(RECT{0, 0, kWidth / 2, kHeight / 2}, QOR_COLORKEY);
    }
    plat::testing::TempDevice device;
    CQorBitmap bitmap;
};

void BM_TintRect(benchmark::State& state)
{
    Canvas c(int(state.range(0)));
    const double ns = bench::TimedLoop(state, [&] {
        benchmark::DoNotOptimize(QorTintRect(&c.bitmap, RECT{0, 0, kWidth, kHeight}, RGB(200, 200, 200), 160));
    });
    bench::VsMemcpy(state, size_t(kWidth) * kHeight * size_t(state.range(0) / 8), ns);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_TintRect)->Arg(16)->Arg(24);

void BM_RoundRectFade(benchmark::State& state)
{
    Canvas c(int(state.range(0)));
    const double ns = bench::TimedLoop(state, [&] {
        benchmark::DoNotOptimize(QorRoundRectFade(&c.bitmap, RECT{0, 0, kWidth, kHeight}, RGB(18, 19, 18), 32, 32,
                                                  RGB(195, 195, 195), RGB(92, 93, 92)));
    });
    bench::VsMemcpy(state, size_t(kWidth) * kHeight * size_t(state.range(0) / 8), ns);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RoundRectFade)->Arg(16)->Arg(24);

void BM_DiagonalGradient(benchmark::State& state)
{
    Canvas c(int(state.range(0)));
    const double ns = bench::TimedLoop(state, [&] {
        benchmark::DoNotOptimize(
            QorDiagonalGradient(&c.bitmap, RECT{0, 0, kWidth, kHeight}, RGB(255, 255, 255), RGB(0, 0, 160)));
    });
    bench::VsMemcpy(state, size_t(kWidth) * kHeight * size_t(state.range(0) / 8), ns);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_DiagonalGradient)->Arg(16)->Arg(24);

}  // namespace

BENCHMARK_MAIN();
