// Dialcore across processes: from the phone's "Status" change to the incoming-call screen's
// completed first paint on the framebuffer, and Dialcore's memory while it waits for calls.
//
// Dialcore is found through $DORVANE_DIALCORE, else beside the build's bench folder
// (../Dialcore/Dialcore).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "pim_device.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "temp_device.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string DialcorePath()
{
    if (const char* env = std::getenv("DORVANE_DIALCORE")) return env;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "Dialcore" / "Dialcore").string();
}

template <class F>
bool WaitFor(F condition, int timeoutMs = 20000)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool InCallShown()
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == u"ClassCheekGuard") return w.visible;
    return false;
}

void SetPhoneValue(const WCHAR* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, type, (const BYTE*)data, size);
    RegCloseKey(key);
}

void SetStatus(DWORD status) { SetPhoneValue(u"Status", REG_DWORD, &status, sizeof(status)); }

// One device with Dialcore running on it, shared by the benchmarks of this program.
class Phone {
public:
    Phone()
    {
        std::string error;
        if (!plat::StartInProcessServer(&error)) {
            Fail(error);
            return;
        }
        if (!plat::pim::SeedSampleContacts(&error) || !plat::InstallSoundDefaults(&error)) {
            Fail(error);
            return;
        }
        std::string program = DialcorePath();
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
            Fail("cannot start " + program);
            return;
        }
        if (!WaitFor([] {
                for (const plat::WindowInfo& w : plat::ListWindows())
                    if (w.class_name == u"ClassCheekGuard") return true;
                return false;
            })) {
            Fail("Dialcore did not start");
            return;
        }
        ok_ = true;
    }
    // Ends Dialcore through its quit command and stops the server.
    void Close()
    {
        if (pid_) {
            if (HWND main = FindWindowW(u"ClassDialcore", nullptr)) PostMessageW(main, WM_COMMAND, 32771, 0);
            int status = 0;
            if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10000)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = 0;
        }
        plat::StopInProcessServer();
        ok_ = false;
        error_ = "closed";
    }
    // At exit the window system's per-thread state is gone already: Dialcore is only stopped.
    ~Phone()
    {
        if (pid_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

private:
    void Fail(const std::string& e) { error_ = e; }
    plat::testing::TempDevice device_;
    pid_t pid_ = 0;
    bool ok_ = false;
    std::string error_;
};

Phone*& TheSharedPhone()
{
    static Phone* phone = nullptr;
    return phone;
}

// Made on first use and taken down at exit, before the window system's own globals go.
Phone& SharedPhone()
{
    Phone*& phone = TheSharedPhone();
    if (!phone) {
        phone = new Phone();
        std::atexit([] {
            delete TheSharedPhone();
            TheSharedPhone() = nullptr;
        });
    }
    return *phone;
}

// Points the first paint of the incoming-call screen surely changes: inside the status bar and
// inside the IGNORE key (QVGA layout).
struct Probe {
    int x, y;
};
const Probe kProbes[] = {{120, 2}, {200, 300}};
// The blank colour as the framebuffer gives it back (RGB565 on a 16-bit screen).
bool IsBlank(uint32_t rgb) { return (rgb & 0xF8FCF8) == 0xF800F8; }

// A full-screen window of this process below Dialcore's: painted in the blank colour whenever
// Dialcore's screen goes away, so that the next paint of the incoming-call screen shows.
LRESULT CALLBACK BlankProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT all;
        GetClientRect(hwnd, &all);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND BlankWindow()
{
    static HWND window = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = BlankProc;
        wc.lpszClassName = u"DialcoreBenchBlank";
        RegisterClassW(&wc);
        return CreateWindowExW(0, u"DialcoreBenchBlank", u"blank", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                               GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    }();
    return window;
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void BlankScreen()
{
    HWND window = BlankWindow();
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    PumpMessages();
}

bool Painted()
{
    for (const Probe& p : kProbes) {
        uint32_t rgb = 0;
        if (!plat::ReadScreenPixel(p.x, p.y, &rgb) || IsBlank(rgb)) return false;
    }
    return true;
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

void BM_StatusToFirstPaint(benchmark::State& state)
{
    Phone& phone = SharedPhone();
    if (!phone.ok()) {
        state.SkipWithError(phone.error().c_str());
        return;
    }
    const WCHAR number[] = u"+1 (617) 555-0155";
    const WCHAR name[] = u"Ava Brown";
    std::vector<double> samples;
    for (auto _ : state) {
        SetStatus(0);
        if (!WaitFor([] { return !InCallShown(); })) {
            state.SkipWithError("the screen did not go away");
            return;
        }
        BlankScreen();
        if (Painted()) {
            state.SkipWithError("the screen cannot be blanked");
            return;
        }
        SetPhoneValue(u"Incoming Caller Number", REG_SZ, number, sizeof(number));
        SetPhoneValue(u"Incoming Caller Name", REG_SZ, name, sizeof(name));
        DWORD one = 1;
        SetPhoneValue(u"Active Call Count", REG_DWORD, &one, sizeof(one));
        auto start = Clock::now();
        SetStatus(0x10000);
        if (!WaitFor(Painted)) {
            state.SkipWithError("the incoming-call screen was not painted");
            return;
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    SetStatus(0);
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
}
BENCHMARK(BM_StatusToFirstPaint)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

long ProcStatusKib(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

void BM_DialcoreIdleMemory(benchmark::State& state)
{
    Phone& phone = SharedPhone();
    if (!phone.ok()) {
        state.SkipWithError(phone.error().c_str());
        return;
    }
    SetStatus(0);
    WaitFor([] { return !InCallShown(); });
    long rss = 0, peak = 0;
    for (auto _ : state) {
        rss = ProcStatusKib(phone.pid(), "VmRSS:");
        peak = ProcStatusKib(phone.pid(), "VmHWM:");
        benchmark::DoNotOptimize(rss);
    }
    state.counters["rss_kib"] = double(rss);
    state.counters["peak_rss_kib"] = double(peak);
    phone.Close();  // the last benchmark of the program
}
BENCHMARK(BM_DialcoreIdleMemory)->Iterations(1);

}  // namespace
