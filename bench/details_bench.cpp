// The call details screen: filling it for a contact's call (contact look-up and header picture),
// and one full paint of its content (header, picture, name, call time and rows), each against
// a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "CallDetailsWnd.h"
#include "PoomContacts.h"
#include "QorBitmap.h"
#include "QorColorScheme.h"
#include "pim_device.h"
#include "plat/server.h"
#include "screen_fixture.h"
#include "reference.h"
#include "temp_device.h"
#include "windows.h"

namespace {

// Both benchmarks build one of these on their stack, so each run gets its own server, contacts,
// window and back buffer. Start can fail at any step: the members keep their null or zero values
// until their step succeeds, and the destructor relies on that to undo only what was made.
struct DetailsScreen {
    plat::testing::TempDevice device;
    bool running = false;
    HWND window = nullptr;
    CQorBitmap buffer;
    CCallDetailsWnd* details = nullptr;
    RECT client{0, 0, 0, 0};
    LONG oid = 0;
    SYSTEMTIME start{};

    bool Start(int64_t vga, std::string* error)
    {
        if (!bench_screen::StartServer(device, vga, error)) return false;
        // Set as soon as the server is up, so that a failure in a later step still stops it in the
        // destructor.
        running = true;
        if (!plat::pim::SeedSampleContacts(error)) return false;
        CPoomContacts* store = CPoomContacts::Instance();
        // Items are numbered from 1. The search stops at the first contact whose picture loads,
        // since its non-zero oid ends the loop. The bitmap only proves that there is a picture and
        // is deleted at once.
        for (int i = 1; i <= store->GetCount() && !oid; ++i) {
            IContact* c = store->GetItemAt(i);
            if (!c) continue;
            CQorBitmap* picture = store->LoadPicture(c, 48, 48, RGB(255, 255, 255), FALSE);
            if (picture) c->get_Oid(&oid);
            delete picture;
            c->Release();
        }
        if (!oid) {
            *error = "no sample contact with a picture";
            return false;
        }
        client = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"DetailsBench";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, u"DetailsBench", u"Details", 0, 0, 0, client.right, client.bottom, nullptr, nullptr,
                                 nullptr, nullptr);
        HDC screen = GetDC(nullptr);
        // The result is kept rather than acted on here, so that the screen DC is released on the
        // failing path too.
        const bool made = SUCCEEDED(buffer.Create(screen, client, FALSE, TRUE, FALSE, 0));
        ReleaseDC(nullptr, screen);
        if (!window || !made) {
            *error = "no window or back buffer";
            return false;
        }
        // A fixed call time gives every pass and every run the same text to format and draw.
        start.wYear = 2026;
        start.wMonth = 3;
        start.wDay = 14;
        start.wHour = 13;
        start.wMinute = 5;
        details = new CCallDetailsWnd();
        return true;
    }
    ~DetailsScreen()
    {
        // The screen goes before the shared resources and the contact store, and the window before
        // its class, which cannot be unregistered while a window of it exists. The server stops
        // last; the device member outlives this body.
        delete details;
        QorDetailsReleaseShared();
        QorScrollListReleaseShared();
        CPoomContacts::Release();
        buffer.Destroy();
        if (window) DestroyWindow(window);
        UnregisterClassW(u"DetailsBench", nullptr);
        if (running) plat::StopInProcessServer();
    }
};

void BM_SetCallDetails(benchmark::State& state)
{
    DetailsScreen s;
    if (!bench_screen::StartOrSkip(s, state)) return;
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       s.details->SetDetails(u"Oliver Bennett", u"(425) 555-0142", u"m", u"Seattle, Washington", FALSE,
                                             TRUE, 754, s.start, s.oid);
                   }));
}
BENCHMARK(BM_SetCallDetails)->Arg(0)->Arg(1)->ArgName("vga")->Unit(benchmark::kMicrosecond);

void BM_DrawCallDetails(benchmark::State& state)
{
    DetailsScreen s;
    if (!bench_screen::StartOrSkip(s, state)) return;
    CQorSkinPainter painter;
    s.details->SetSkin(&s.buffer, &painter, 1, 1);
    s.details->SetDetails(u"Oliver Bennett", u"(425) 555-0142", u"m", u"Seattle, Washington", FALSE, TRUE, 754, s.start,
                          s.oid);
    // The size is packed as WM_SIZE carries it, width in the low word and height in the high word:
    // 240 by 320 gives 0x014000F0.
    s.details->OnSize(s.window, 0, MAKELPARAM(s.client.right, s.client.bottom));
    // The list is built once, ahead of the loop, so that the loop times drawing alone.
    s.details->BuildList();
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       benchmark::DoNotOptimize(s.details->DrawContent(&s.buffer, s.client, s.client));
                   }));
}
BENCHMARK(BM_DrawCallDetails)->Arg(0)->Arg(1)->ArgName("vga")->Unit(benchmark::kMicrosecond);

}  // namespace
