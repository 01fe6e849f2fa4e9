// Benchmarks of the suite's programs across processes: finding a built program, waiting while
// this process's windows keep working, a blank full-screen window whose colour a program's first
// paint replaces, and percentiles of the timed samples.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "plat/server.h"
#include "wait.h"

namespace bench_program {

using Clock = std::chrono::steady_clock;

// A program of the build: $variable, else <folder>/<name> beside the build's bench folder.
inline std::string ProgramPath(const char* variable, const char* folder, const char* name)
{
    if (const char* env = std::getenv(variable)) return env;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / folder / name).string();
}

// Polls the condition closely (closer than the tests' waits, for the timing's sake), dispatching this thread's messages meanwhile.
template <class F>
bool WaitFor(F condition, int timeoutMs = 20000)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        plat::testing::PumpMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The blank colour as the framebuffer gives it back (RGB565 on a 16-bit screen).
inline bool IsBlank(uint32_t rgb) { return (rgb & 0xF8FCF8) == 0xF800F8; }

inline LRESULT CALLBACK BlankProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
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

// A full-screen window of this process below the program's: painted in the blank colour
// whenever the program's screen goes away, so that its next paint shows.
inline HWND BlankWindow()
{
    static HWND window = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = BlankProc;
        wc.lpszClassName = u"BenchBlank";
        RegisterClassW(&wc);
        return CreateWindowExW(0, u"BenchBlank", u"blank", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                               GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    }();
    return window;
}

inline void BlankScreen()
{
    HWND window = BlankWindow();
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    plat::testing::PumpMessages();
}

// Points that a first paint surely changes.
struct Probe {
    int x, y;
};
template <size_t N>
bool Painted(const Probe (&probes)[N])
{
    for (const Probe& p : probes) {
        uint32_t rgb = 0;
        if (!plat::ReadScreenPixel(p.x, p.y, &rgb) || IsBlank(rgb)) return false;
    }
    return true;
}

inline double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace bench_program
