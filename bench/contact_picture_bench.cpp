// Contact pictures: the load the contact list's picture loader makes for the selected contact
// (the stored picture read from the contacts store, decoded and scaled to cover the list's
// picture box), for camera photographs of 12 and 36 megapixels (JPEG) and of 12 megapixels
// (PNG), next to pictures already of the box's size. Held against one frame.
#include <benchmark/benchmark.h>

#include <pimstore.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "PoomContacts.h"
#include "QorBitmap.h"
#include "many_contacts.h"
#include "reference.h"
#include "temp_device.h"
#include "test_pictures.h"

namespace {

// The contact list's picture box on a QVGA screen (SM_CXICON 32, times 40 / 32).
constexpr int kBox = 40;

// A photograph-like picture: smooth shading, a bright disc and fine texture.
std::vector<uint8_t> PhotoRgb(int w, int h)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const double u = double(x) / w, v = double(y) / h;
            const bool disc = (u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3) < 0.02;
            const int grain = int((x * 7 + y * 13) % 9) - 4;
            p[0] = uint8_t(std::lround(disc ? 250 : 70 + 120 * v) + grain);
            p[1] = uint8_t(std::lround(disc ? 220 : 110 + 60 * std::sin(6 * u)) + grain);
            p[2] = uint8_t(std::lround(disc ? 90 : 200 - 90 * v) + grain);
        }
    return rgb;
}

// The same with sensor noise in green, so that it compresses as a photograph does (a few
// megabytes: more than the store keeps decoded, less than it stores).
std::vector<uint8_t> PhotoPng(int w, int h)
{
    const std::vector<uint8_t> rgb = PhotoRgb(w, h);
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(w) * h * 4);
    uint32_t seed = 12345;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        seed = seed * 1664525u + 1013904223u;
        const uint8_t g = uint8_t(std::min(255u, rgb[i + 1] + (seed >> 30)));
        rgba.insert(rgba.end(), {rgb[i], g, rgb[i + 2], 255});
    }
    return imaging_test::EncodePng(w, h, rgba, "rgb");
}

// One device whose contacts have the pictures, made once for the whole program.
class Store {
public:
    static Store& Get()
    {
        static Store store;
        return store;
    }
    // Contacts whose picture is the given data; 0 when it could not be stored.
    LONG Add(const std::vector<uint8_t>& picture)
    {
        IContact* c = nullptr;
        if (FAILED(app_->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c))) || !c) return 0;
        const LONG oid = bench::SaveWithPicture(c, picture);
        c->Release();
        return oid;
    }

private:
    Store()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                         reinterpret_cast<void**>(&app_));
        app_->Logon(0);
        CPoomContacts::Instance()->Logon(nullptr);
    }
    plat::testing::TempDevice device_;
    IPOutlookApp* app_ = nullptr;
};

// Loads the pictures of `oids` in turn, as the list's loader does for each selected contact.
void LoadInTurn(benchmark::State& state, const std::vector<LONG>& oids, size_t bytes)
{
    for (LONG oid : oids)
        if (!oid) {
            state.SkipWithError("the picture could not be stored");
            return;
        }
    CPoomContacts* poom = CPoomContacts::Instance();
    size_t k = 0;
    const double ns = bench::TimedLoop(state, [&] {
        CQorBitmap* picture = poom->LoadPictureByOid(oids[k++ % oids.size()], kBox, kBox, RGB(0, 0, 0), TRUE);
        if (!picture || picture->Height() != kBox) state.SkipWithError("no picture of the box's size");
        delete picture;
    });
    bench::VsFrame(state, ns);
    state.counters["stored_kB"] = double(bytes) / 1024.0;
}

void BM_PictureOfTheBoxSize(benchmark::State& state)
{
    // Five contacts, more than the store keeps decoded, so each load decodes.
    std::vector<LONG> oids;
    size_t bytes = 0;
    for (int i = 0; i < 5; ++i) {
        std::vector<uint8_t> rgb = PhotoRgb(kBox, kBox);
        rgb[size_t(i) * 3] ^= 0x80;
        const std::vector<uint8_t> jpeg = imaging_test::EncodeJpeg(kBox, kBox, rgb, 90);
        bytes = jpeg.size();
        oids.push_back(Store::Get().Add(jpeg));
    }
    LoadInTurn(state, oids, bytes);
}
BENCHMARK(BM_PictureOfTheBoxSize)->Unit(benchmark::kMillisecond);

void BM_CameraJpeg(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<uint8_t> jpeg = imaging_test::EncodeJpeg(w, h, PhotoRgb(w, h), 90);
    LoadInTurn(state, {Store::Get().Add(jpeg)}, jpeg.size());
}
BENCHMARK(BM_CameraJpeg)
    ->Args({4000, 3000})  // 12 megapixels
    ->Args({7360, 4912})  // 36 megapixels
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond);

void BM_CameraPng(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<uint8_t> png = PhotoPng(w, h);
    LoadInTurn(state, {Store::Get().Add(png)}, png.size());
}
BENCHMARK(BM_CameraPng)->Args({4000, 3000})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);

}  // namespace
