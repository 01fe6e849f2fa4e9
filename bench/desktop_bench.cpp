// The device server at rest with its desktop window open, next to the headless one: its own
// process on a device whose screen a program has painted once, watched for a few seconds while
// nothing happens. Its processor time is held against the time of one processor.
//
// The window uses SDL's dummy video driver unless $SDL_VIDEODRIVER names another (x11 on a
// desktop measures a real window). The server is found through $DORVANE_DEVICE_SERVER, else in
// the build tree.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include <windows.h>

#include "device_programs.h"
#include "plat/server.h"
#include "reference.h"
#include "temp_device.h"

namespace {

constexpr double kWatchSeconds = 3.0;

LRESULT CALLBACK PaintOnce(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(RGB(40, 90, 160));
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
}

void BM_IdleServer(benchmark::State& state)
{
    const bool desktop = state.range(0) != 0;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    plat::testing::TempDevice device;
    const std::string program = bench::ServerProgram();
    const pid_t pid =
        bench::StartProgram(program, {"--device", plat::DeviceDir(), desktop ? "--desktop" : "--headless"});
    if (!pid || !bench::WaitFor([] { return plat::IsServerRunning(); }, 10000)) {
        if (pid) bench::EndedWithin(pid, 0);
        return state.SkipWithError(("the server did not start (" + program + ")").c_str());
    }
    plat::ScreenInfo info;
    if (!plat::GetScreenInfo(&info) || info.desktop != desktop) {
        plat::StopServer();
        bench::EndedWithin(pid, 5000);
        return state.SkipWithError(desktop ? "the server opened no desktop window" : "the server is not headless");
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintOnce;
    wc.lpszClassName = u"BenchScreen";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"BenchScreen", u"Bench", WS_VISIBLE, 0, 0, info.width, info.height, nullptr, nullptr,
                             nullptr, nullptr);
    UpdateWindow(w);
    // Let the start-up and the first frames settle before watching.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double cpu = 0, wakeups = 0;
    for (auto _ : state) {
        const bench::IdleUse use = bench::WatchIdle(pid, kWatchSeconds);
        cpu = use.cpu_per_s;
        wakeups = use.wakeups_per_s;
        state.SetIterationTime(use.seconds);
    }
    state.counters["cpu_ms_per_s"] = cpu * 1000.0;
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["vs_processor"] = cpu;
    DestroyWindow(w);
    UnregisterClassW(u"BenchScreen", nullptr);
    plat::StopServer();
    if (!bench::EndedWithin(pid, 5000)) state.SkipWithError("the server did not stop");
}
BENCHMARK(BM_IdleServer)
    ->ArgName("desktop")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
