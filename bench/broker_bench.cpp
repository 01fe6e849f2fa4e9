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

int64_t Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

HKEY g_bench_key = nullptr;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPing) {
        Stamp s{uint64_t(wParam), Now()};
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

    int fds[2];
    if (pipe(fds) != 0) return state.SkipWithError("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl("/proc/self/exe", "broker_bench", "--child", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char ready[16] = {};
    if (read(fds[0], ready, sizeof(ready) - 1) <= 0 || std::strncmp(ready, "ready", 5) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return state.SkipWithError("the child process did not start");
    }

    std::vector<double> micros;
    uint64_t round = 0;
    for (auto _ : state) {
        ++round;
        g_pong = false;
        DWORD v = DWORD(round);
        const int64_t t0 = Now();
        RegSetValueExW(key, u"Ping", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        const DWORD deadline = GetTickCount() + 5000;
        while (!g_pong && int(GetTickCount() - deadline) < 0) {
            MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, 0);
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
        Stamp s{};
        DWORD size = sizeof(s);
        if (!g_pong || RegQueryValueExW(key, u"Pong", nullptr, nullptr, reinterpret_cast<BYTE*>(&s), &size) ||
            s.round != round) {
            state.SkipWithError("no answer from the other process");
            break;
        }
        micros.push_back(double(s.nanos - t0) / 1000.0);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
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
