// The History tab when the call log holds callers with names of 100,000 characters: one repaint
// of a screen of such rows, against one frame; and the shortening of one such name to a row's
// width with trailing dots.
#include <benchmark/benchmark.h>

#include <string>

#include <windows.h>

#include "ContactsWnd.h"
#include "HistoryView.h"
#include "QorBitmap.h"
#include "QorDraw.h"
#include "contacts_window.h"
#include "plat/phone_standin.h"
#include "reference.h"
#include "screen_fixture.h"

namespace {

constexpr uint64_t kSecond = 10000000ull;
constexpr int kCalls = 40;  // more rows than either screen shows
constexpr size_t kNameChars = 100000;

uint64_t Now()
{
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::u16string LongName(int i)
{
    std::u16string name = u"Caller " + std::u16string(1, char16_t(u'A' + i % 26)) + u" ";
    while (name.size() < kNameChars) name += u"Bartholomew Montgomery-Fitzwilliam ";
    name.resize(kNameChars);
    return name;
}

struct LongNamesWindow {
    bool Start(int64_t vga, std::string* error)
    {
        if (!w.StartServer(vga, error)) return false;
        const uint64_t newest = Now() - 3600 * kSecond;
        for (int i = 0; i < kCalls; ++i) {
            plat::phone::CallRecord r;
            r.start = newest - uint64_t(i) * 60 * kSecond;
            r.end = r.start + 30 * kSecond;
            r.iom = IOM_INCOMING;
            r.flags = plat::phone::kCallConnected;
            r.has_number = r.has_name = true;
            r.number = u"+16175550100";
            r.name = LongName(i);
            if (FAILED(plat::phone::AppendCall(&r))) {
                *error = "the call log cannot be written";
                return false;
            }
        }
        if (!w.Open(VIEW_HISTORY, error)) return false;
        view = CHistoryView::Instance();
        if (!view || view->List().GetCount() != kCalls) {
            *error = "the history did not load its calls";
            return false;
        }
        return true;
    }
    bench::ContactsWindow w;
    CHistoryView* view = nullptr;
};

// The whole History screen painted again, as at every repaint.
void BM_RepaintHistoryOfLongNames(benchmark::State& state)
{
    LongNamesWindow w;
    if (!bench_screen::StartOrSkip(w, state)) return;
    bench::TimedFrames(state, [&] { w.w.Paint(); });
}
BENCHMARK(BM_RepaintHistoryOfLongNames)->Arg(0)->Arg(1)->ArgName("vga")->Iterations(64)->Unit(benchmark::kMillisecond);

// One name of 100,000 characters shortened to a row's width and drawn.
void BM_ShortenLongName(benchmark::State& state)
{
    bench::ContactsWindow w;
    std::string error;
    if (!w.StartServer(0, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CQorBitmap buffer;
    if (FAILED(buffer.CreateSized(nullptr, 240, 20, FALSE, TRUE, FALSE, 16))) {
        state.SkipWithError("no bitmap");
        return;
    }
    HFONT font = QorCreateFont(16, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
    const std::u16string name = LongName(0);
    const double ns = bench::TimedLoop(state, [&] {
        RECT r{0, 0, 180, 20};
        QorDrawText(buffer.GetDC(), name.c_str(), &r, DT_VCENTER | DT_NOPREFIX | QOR_DT_SHORTEN, font,
                    RGB(255, 255, 255), TRANSPARENT);
    });
    DeleteObject(font);
    bench::VsFrame(state, ns);
}
BENCHMARK(BM_ShortenLongName)->Iterations(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
