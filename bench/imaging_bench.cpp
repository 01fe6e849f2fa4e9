// Imaging: decoding and drawing a VGA skin picture with alpha, and a 640 x 480 JPEG contact
// picture; decodes against reading the picture's file, draws against a memcpy of the pixels
// drawn, the contact tile against a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "golden.h"
#include "imaging.h"
#include "reference.h"
#include "test_pictures.h"
#include "windows.h"

namespace {

// A 480 x 640 picture with soft alpha edges and gradients, like a full-screen skin background.
std::vector<uint8_t> VgaPng()
{
    const int w = 480, h = 640;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t((x ^ y) & 0xFF);
            const double d = std::hypot(x - w / 2.0, y - h / 2.0) / (h / 2.0);
            p[3] = uint8_t(std::fmax(0.0, std::fmin(255.0, (1.2 - d) * 255.0)));
        }
    return imaging_test::EncodePng(w, h, px);
}

// A 640 x 480 camera-like picture: smooth shading with some detail.
std::vector<uint8_t> ContactJpeg()
{
    const int w = 640, h = 480;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(128 + 100 * std::sin(x / 40.0));
            p[1] = uint8_t(128 + 100 * std::cos(y / 30.0));
            p[2] = uint8_t((x * y / 50) & 0xFF);
        }
    return imaging_test::EncodeJpeg(w, h, rgb, 85);
}

IImagingFactory* Factory()
{
    static IImagingFactory* f = [] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IImagingFactory* p = nullptr;
        CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&p));
        return p;
    }();
    return f;
}

using Dib = plat::testing::TestDib;

// Images decode when first drawn: the image made and its pixels read as a thumbnail of its
// own size (the decode and one copy of the pixels).
bool DecodeOnce(const std::vector<uint8_t>& data, UINT w, UINT h)
{
    IImage* img = nullptr;
    if (FAILED(Factory()->CreateImageFromBuffer(data.data(), UINT(data.size()), BufferDisposalFlagNone, &img)))
        return false;
    IImage* thumb = nullptr;
    const bool ok = SUCCEEDED(img->GetThumbnail(w, h, &thumb));
    if (thumb) thumb->Release();
    img->Release();
    return ok;
}

void BM_DecodeVgaPngWithAlpha(benchmark::State& state)
{
    const auto png = VgaPng();
    const double ns = bench::TimedLoop(state, [&] {
        if (!DecodeOnce(png, 480, 640)) state.SkipWithError("decode failed");
    });
    bench::VsFileRead(state, png, ns);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.size()));
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * 480 * 640, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeVgaPngWithAlpha)->Unit(benchmark::kMillisecond);

// Drawing as the skin loader does: once on a 24-bit DIB (the alpha recovery draws twice).
void BM_DrawVgaPngWithAlpha(benchmark::State& state)
{
    const auto png = VgaPng();
    IImage* img = nullptr;
    Factory()->CreateImageFromBuffer(png.data(), UINT(png.size()), BufferDisposalFlagNone, &img);
    const int bpp = int(state.range(0));
    Dib target(480, 640, bpp);
    RECT r{0, 0, 480, 640};
    const double ns = bench::TimedLoop(state, [&] { img->Draw(target.dc, &r, nullptr); });
    bench::VsMemcpy(state, size_t(480) * 640 * size_t(bpp / 8), ns);
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * 480 * 640, benchmark::Counter::kIsRate);
    img->Release();
}
BENCHMARK(BM_DrawVgaPngWithAlpha)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_DecodeContactJpeg(benchmark::State& state)
{
    const auto jpg = ContactJpeg();
    const double ns = bench::TimedLoop(state, [&] {
        if (!DecodeOnce(jpg, 640, 480)) state.SkipWithError("decode failed");
    });
    bench::VsFileRead(state, jpg, ns);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jpg.size()));
}
BENCHMARK(BM_DecodeContactJpeg)->Unit(benchmark::kMillisecond);

// The contact picture path: decode from a stream, thumbnail to a tile, draw onto the display
// depth.
void BM_ContactJpegToTile(benchmark::State& state)
{
    const auto jpg = ContactJpeg();
    const int side = int(state.range(0));
    Dib tile(side * 4 / 3, side, 16);
    RECT r{0, 0, side * 4 / 3, side};
    const double ns = bench::TimedLoop(state, [&] {
        IStream* s = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &s);
        s->Write(jpg.data(), ULONG(jpg.size()), nullptr);
        LARGE_INTEGER zero{};
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        IImage* img = nullptr;
        IImage* thumb = nullptr;
        if (SUCCEEDED(Factory()->CreateImageFromStream(s, &img)) &&
            SUCCEEDED(img->GetThumbnail(UINT(r.right), UINT(r.bottom), &thumb))) {
            thumb->Draw(tile.dc, &r, nullptr);
            thumb->Release();
        } else {
            state.SkipWithError("contact picture failed");
        }
        if (img) img->Release();
        s->Release();
    });
    bench::VsFrame(state, ns);
}
BENCHMARK(BM_ContactJpegToTile)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond);

}  // namespace
