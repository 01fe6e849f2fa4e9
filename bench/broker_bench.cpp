// Notification latency across processes: from RegSetValueExW in this process to the dispatch
// of the registered message in another process's window. The other process is this program
// again ("--child"): on each notification it takes the time and writes it back. The 99th
// percentile is held against a frame, within which a change must reach another program.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <regext.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_peer.h"
#include "plat/server.h"
#include "reference.h"
#include "temp_device.h"

namespace {

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

struct Stamp {
    uint64_t round;
    int64_t nanos;  // CLOCK_MONOTONIC, shared by every process of the machine
};

using bench_peer::NowNanos;

HKEY g_bench_key = nullptr;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPing) {
        Stamp s{uint64_t(wParam), NowNanos()};
        RegSetValueExW(g_bench_key, u"Pong", 0, REG_BINARY, reinterpret_cast<BYTE*>(&s), sizeof(s));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int RunChild()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = u"BrokerBenchChild";
    if (!RegisterClassW(&wc)) return 3;
    HWND hwnd = CreateWindowExW(0, u"BrokerBenchChild", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 4;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &g_bench_key, nullptr))
        return 5;
    HREGNOTIFY h = nullptr;
    if (FAILED(RegistryNotifyWindow(HKEY_CURRENT_USER, u"Bench", u"Ping", hwnd, kPing, 0, nullptr, &h))) return 6;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

bool g_pong = false;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPong) {
        g_pong = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void BM_NotifyLatencyAcrossProcesses(benchmark::State& state)
{
    plat::testing::TempDevice device;
    std::string error;
    if (!plat::StartInProcessServer(&error)) return state.SkipWithError(error.c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"BrokerBenchParent";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"BrokerBenchParent", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    HREGNOTIFY h = nullptr;
    RegistryNotifyWindow(HKEY_CURRENT_USER, u"Bench", u"Pong", hwnd, kPong, 0, nullptr, &h);

    bench_peer::Child child;
    if (!bench_peer::Start("broker_bench", &child)) {
        bench_peer::Stop(&child);
        return state.SkipWithError("the child process did not start");
    }

    std::vector<double> micros;
    uint64_t round = 0;
    for (auto _ : state) {
        ++round;
        g_pong = false;
        DWORD v = DWORD(round);
        const int64_t t0 = NowNanos();
        RegSetValueExW(key, u"Ping", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        bench_peer::PumpUntil([] { return g_pong; });
        Stamp s{};
        DWORD size = sizeof(s);
        if (!g_pong || RegQueryValueExW(key, u"Pong", nullptr, nullptr, reinterpret_cast<BYTE*>(&s), &size) ||
            s.round != round) {
            state.SkipWithError("no answer from the other process");
            break;
        }
        micros.push_back(double(s.nanos - t0) / 1000.0);
    }
    bench_peer::Stop(&child);
    RegistryCloseNotification(h);
    RegCloseKey(key);
    DestroyWindow(hwnd);
    UnregisterClassW(u"BrokerBenchParent", nullptr);
    plat::StopInProcessServer();
    if (micros.empty()) return;
    std::vector<double> ms;
    for (double us : micros) ms.push_back(us / 1000.0);
    bench::ReportLatencies(state, ms);
}
BENCHMARK(BM_NotifyLatencyAcrossProcesses)->UseRealTime()->Iterations(500);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return RunChild();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
