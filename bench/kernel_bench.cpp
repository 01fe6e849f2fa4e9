// Wide formatting and device-path resolution: baselines for the kernel layer. Formatting is
// held against a memcpy of the text it makes, path resolution against reading the (empty) file
// it names, the clock calls against a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "plat/device.h"
#include "reference.h"
#include "temp_device.h"
#include "windows.h"

namespace {

void BM_FormatClock(benchmark::State& state)
{
    WCHAR buf[32];
    int i = 0;
    const double ns = bench::TimedLoop(state, [&] {
        // The values change on each pass but stay two digits wide: i = 61 gives "13:01". The text
        // is five characters long whichever pass ran last, so its length after the loop holds for
        // all of them.
        swprintf(buf, u"%.2i:%.2i", i % 24, i % 60);
        benchmark::DoNotOptimize(buf);
        ++i;
    });
    bench::VsMemcpy(state, wcslen(buf) * sizeof(WCHAR), ns);
}
BENCHMARK(BM_FormatClock);

void BM_FormatHistoryRow(benchmark::State& state)
{
    WCHAR buf[64];
    const double ns = bench::TimedLoop(state, [&] {
        // Makes "9:05am 03/14", 12 characters, so the reference copy is 24 bytes without the
        // terminator.
        swprintf(buf, u"%d:%02d%s %02d/%02d", 9, 5, u"am", 3, 14);
        benchmark::DoNotOptimize(buf);
    });
    bench::VsMemcpy(state, wcslen(buf) * sizeof(WCHAR), ns);
}
BENCHMARK(BM_FormatHistoryRow);

void BM_FormatNumberAndName(benchmark::State& state)
{
    WCHAR buf[256];
    const WCHAR* name = u"Alexandra Quillmark-Henderson";
    const double ns = bench::TimedLoop(state, [&] {
        // %I64d needs a 64-bit argument, hence the INT64 cast, and %p a void pointer.
        swprintf(buf, u"+%s (%s) %s-%s  %s  %I64d %p", u"1", u"425", u"555", u"0100", name, INT64(1234567890123),
                 static_cast<void*>(buf));
        benchmark::DoNotOptimize(buf);
    });
    bench::VsMemcpy(state, wcslen(buf) * sizeof(WCHAR), ns);
}
BENCHMARK(BM_FormatNumberAndName);

void BM_FormatLongTextCut(benchmark::State& state)
{
    std::u16string text(state.range(0), u'x');
    WCHAR buf[256];
    const double ns = bench::TimedLoop(state, [&] {
        _snwprintf(buf, 256, u"%s", text.c_str());
        benchmark::DoNotOptimize(buf);
    });
    // The whole buffer, 512 bytes for both sizes: _snwprintf leaves no terminator when it cuts the
    // text, so wcslen could run past the end.
    bench::VsMemcpy(state, sizeof buf, ns);
    // Counts the source text, two bytes a character: 8192 a pass for 4096 characters, though at
    // most 512 are written.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_FormatLongTextCut)->Arg(64)->Arg(4096);

void BM_ResolveDevicePath(benchmark::State& state)
{
    plat::testing::TempDevice device;
    // Needs the device above to exist first. The name is lower case here and in other case in the
    // loop, so an exact comparison of names would not match.
    HANDLE h = CreateFileW(u"\\windows\\kuvo_blocklist.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    std::string host;
    const double ns = bench::TimedLoop(state, [&] {
        plat::ResolveDevicePath(u"\\Windows\\KUVO_BLOCKLIST.DAT", &host);
        benchmark::DoNotOptimize(host);
    });
    bench::VsFileRead(state, device.fs("windows/kuvo_blocklist.dat"), ns);
}
BENCHMARK(BM_ResolveDevicePath);

}  // namespace

namespace {

// Animations spin on the tick count; clocks are read on every repaint.
void BM_GetTickCount(benchmark::State& state)
{
    plat::testing::TempDevice device;
    bench::VsFrame(state, bench::TimedLoop(state, [] { benchmark::DoNotOptimize(GetTickCount()); }));
}
BENCHMARK(BM_GetTickCount);

void BM_GetLocalTime(benchmark::State& state)
{
    plat::testing::TempDevice device;
    // A POSIX zone with summer time rules, one hour east of UTC and two from the last Sunday of
    // March to that of October.
    plat::SetDeviceSetting("timezone", "CET-1CEST,M3.5.0,M10.5.0/3");
    SYSTEMTIME st;
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       GetLocalTime(&st);
                       benchmark::DoNotOptimize(st);
                   }));
}
BENCHMARK(BM_GetLocalTime);

}  // namespace
