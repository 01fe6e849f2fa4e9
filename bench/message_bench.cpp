// Message latency (post to dispatch) within a thread, across threads and across processes, each
// round trip against a frame, and the processor time an idle message loop uses, against the
// time of one processor.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <windows.h>

#include "plat/device.h"
#include "plat/server.h"
#include "reference.h"
#include "temp_device.h"

namespace {

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

std::atomic<int> g_pongs{0};

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPing) {
        PostMessageW(HWND(lParam), kPong, wParam, 0);
        return 0;
    }
    if (msg == kPong) {
        g_pongs++;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(const char16_t* cls)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    return CreateWindowExW(0, cls, cls, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Takes and dispatches messages until `pongs` answers arrived.
void WaitForPongs(int pongs)
{
    MSG m;
    while (g_pongs < pongs && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
}

void BM_PostDispatchSameThread(benchmark::State& state)
{
    plat::testing::TempDevice device;
    plat::StartInProcessServer();
    HWND h = MakeWindow(u"BenchSame");
    MSG m;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        PostMessageW(h, WM_USER, 0, 0);
        GetMessageW(&m, nullptr, 0, 0);
        DispatchMessageW(&m);
    }
    bench::VsFrame(state, bench::NanosSince(start) / double(state.iterations()));
    DestroyWindow(h);
    UnregisterClassW(u"BenchSame", nullptr);
    plat::StopInProcessServer();
}
BENCHMARK(BM_PostDispatchSameThread);

// Round trip to a window of another thread and back; the counter is one way.
void BM_PostDispatchOtherThread(benchmark::State& state)
{
    plat::testing::TempDevice device;
    plat::StartInProcessServer();
    HWND mine = MakeWindow(u"BenchMine");
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        HWND h = MakeWindow(u"BenchTheirs");
        theirs = h;
        MSG m;
        while (!stop && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
        DestroyWindow(h);
    });
    while (!theirs) std::this_thread::yield();
    g_pongs = 0;
    int n = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        PostMessageW(theirs, kPing, 0, LPARAM(mine));
        WaitForPongs(++n);
    }
    bench::VsFrame(state, bench::NanosSince(start) / double(state.iterations()));
    state.counters["one_way"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    stop = true;
    PostMessageW(theirs, WM_NULL, 0, 0);
    worker.join();
    DestroyWindow(mine);
    UnregisterClassW(u"BenchMine", nullptr);
    UnregisterClassW(u"BenchTheirs", nullptr);
    plat::StopInProcessServer();
}
BENCHMARK(BM_PostDispatchOtherThread)->UseRealTime();

// Round trip through the device server to a window of another process.
void BM_PostDispatchOtherProcess(benchmark::State& state)
{
    plat::testing::TempDevice device;
    // The echo process is forked before this process has any thread of its own.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        while (!plat::IsServerRunning()) usleep(1000);
        HWND h = MakeWindow(u"BenchEcho");
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
        DestroyWindow(h);
        _exit(0);
    }
    plat::StartInProcessServer();
    HWND mine = MakeWindow(u"BenchSender");
    HWND echo = nullptr;
    while (!(echo = FindWindowW(u"BenchEcho", nullptr))) usleep(1000);
    g_pongs = 0;
    int n = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        PostMessageW(echo, kPing, 0, LPARAM(mine));
        WaitForPongs(++n);
    }
    bench::VsFrame(state, bench::NanosSince(start) / double(state.iterations()));
    state.counters["one_way"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    PostMessageW(echo, WM_QUIT, 0, 0);
    int status;
    waitpid(child, &status, 0);
    DestroyWindow(mine);
    UnregisterClassW(u"BenchSender", nullptr);
    plat::StopInProcessServer();
}
BENCHMARK(BM_PostDispatchOtherProcess)->UseRealTime();

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A message loop with nothing to do for two seconds (one window, one slow timer): the
// processor time it takes, in milliseconds per second.
void BM_IdleMessageLoop(benchmark::State& state)
{
    plat::testing::TempDevice device;
    plat::StartInProcessServer();
    for (auto _ : state) {
        double cpu = 0;
        std::thread loop([&] {
            HWND h = MakeWindow(u"BenchIdle");
            SetTimer(h, 1, 1000, nullptr);
            double start = ThreadCpuSeconds();
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            MSG m;
            while (std::chrono::steady_clock::now() < end) {
                if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&m);
                else
                    MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, 0);
            }
            cpu = ThreadCpuSeconds() - start;
            DestroyWindow(h);
            UnregisterClassW(u"BenchIdle", nullptr);
        });
        loop.join();
        state.counters["cpu_ms_per_s"] = cpu * 1000.0 / 2.0;
        state.counters["vs_processor"] = cpu / 2.0;  // the share of one processor's time
    }
    plat::StopInProcessServer();
}
BENCHMARK(BM_IdleMessageLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
