// Registry speed: DWORD and string values written and read through the registry API, each
// write a committed change of registry.db (WAL) with its change report; a write and close the
// way programs make them, and a write made durable by RegFlushKey. Each against a frame.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <string>

#include "reference.h"
#include "temp_device.h"

namespace {

// Gives a benchmark its own temporary device and one key held open on it. The destructor's body
// runs before the members are destroyed, so the key is closed while the device still exists.
struct Fixture {
    plat::testing::TempDevice device;
    HKEY key = nullptr;
    Fixture()
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr);
    }
    ~Fixture() { RegCloseKey(key); }
};

void BM_SetDword(benchmark::State& state)
{
    Fixture f;
    DWORD v = 0;
    const double ns = bench::TimedLoop(state, [&] {
        ++v;  // a real change every time
        if (RegSetValueExW(f.key, u"Blocklistchanged", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
            state.SkipWithError("write failed");
    });
    // The loop answers the median time of one iteration in nanoseconds, and this divides it by a
    // frame of about 16.67 million: a write of 100,000 ns gives a "vs_frame" of 0.006.
    bench::VsFrame(state, ns);
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time sets the iteration count and the item rate, so time spent waiting on storage
// counts, which CPU time would leave out.
BENCHMARK(BM_SetDword)->UseRealTime();

void BM_GetDword(benchmark::State& state)
{
    Fixture f;
    DWORD v = 7;
    // Stored once, outside the timing, so that the loop has a value to find.
    RegSetValueExW(f.key, u"Blocklistchanged", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    const double ns = bench::TimedLoop(state, [&] {
        // The size is both input and output of the query, so it is set again on every pass.
        DWORD out = 0, size = 4;
        // The name is in another case than the one written above; registry value names match
        // without regard to case. Any non-zero result is an error.
        if (RegQueryValueExW(f.key, u"BLOCKLISTCHANGED", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out);
    });
    bench::VsFrame(state, ns);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDword)->UseRealTime();

void BM_SetString(benchmark::State& state)
{
    Fixture f;
    std::u16string text = u"\\windows\\Rings\\Quillmark Ringtone 00000.wav";
    unsigned n = 0;
    const double ns = bench::TimedLoop(state, [&] {
        std::u16string digits = std::u16string(u"0000") + char16_t(u'0' + (n++ % 10));
        // The last nine characters are five digits and ".wav". With n at 12 the digits become
        // "00002", so the length stays the same and each write differs from the one before.
        text.replace(text.size() - 9, 5, digits);
        // The size is in bytes and includes the terminating null, at two bytes a character.
        if (RegSetValueExW(f.key, u"Sound", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           DWORD((text.size() + 1) * 2)) != ERROR_SUCCESS)
            state.SkipWithError("write failed");
    });
    bench::VsFrame(state, ns);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetString)->UseRealTime();

void BM_GetString(benchmark::State& state)
{
    Fixture f;
    const std::u16string text = u"\\windows\\Rings\\Quillmark Ringtone.wav";
    RegSetValueExW(f.key, u"Sound", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * 2));
    const double ns = bench::TimedLoop(state, [&] {
        WCHAR buf[260];
        // In bytes, 520 here; the query replaces it with the size of the data, 76 for these 37
        // characters and their null, so each pass starts it afresh.
        DWORD size = sizeof(buf);
        if (RegQueryValueExW(f.key, u"Sound", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buf);
    });
    bench::VsFrame(state, ns);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetString)->UseRealTime();

// The framework's way: open, read one value, close.
void BM_OpenReadClose(benchmark::State& state)
{
    Fixture f;
    DWORD v = 7;
    RegSetValueExW(f.key, u"GeneralOptions", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    const double ns = bench::TimedLoop(state, [&] {
        HKEY k = nullptr;
        DWORD out = 0, size = 4;
        // The query runs only if the open succeeded. The key exists because the fixture created
        // it.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", 0, KEY_READ, &k) ||
            RegQueryValueExW(k, u"GeneralOptions", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size))
            state.SkipWithError("read failed");
        // Part of the timed work, and it keeps handles from piling up over the iterations.
        RegCloseKey(k);
    });
    bench::VsFrame(state, ns);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenReadClose)->UseRealTime();

// A program's setting written the usual way: open (or create) the key, write, close; and the
// same write made durable by RegFlushKey before the close (1).
void BM_WriteAndClose(benchmark::State& state)
{
    Fixture f;
    const bool flush = state.range(0) != 0;
    DWORD v = 0;
    const double ns = bench::TimedLoop(state, [&] {
        HKEY k = nullptr;
        ++v;
        // Creating opens the key if it is already there, so later passes time an open. The chain
        // stops at the first non-zero result, and RegFlushKey is reached only when the argument is
        // 1.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingTone0", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr) ||
            RegSetValueExW(k, u"InitVol", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) || (flush && RegFlushKey(k)) ||
            RegCloseKey(k))
            state.SkipWithError("write failed");
    });
    bench::VsFrame(state, ns);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteAndClose)->Arg(0)->Arg(1)->ArgName("flush")->UseRealTime();

}  // namespace
