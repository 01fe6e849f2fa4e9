// The device server at rest with its desktop window open, next to the headless one: its own
// process on a device whose screen a program has painted once, watched for a few seconds while
// nothing happens. Its processor time is held against the time of one processor; its memory
// and its threads are what it holds then.
//
// The window opens on a display of its own, an X server in memory (Xvfb) started for the
// benchmark, so that the window is a real one. Where Xvfb is not installed, or where
// $SDL_VIDEODRIVER names a driver (x11 with $DISPLAY for a desktop's own display), the window
// uses that driver, SDL's dummy one by default. The server is found through
// $DORVANE_DEVICE_SERVER, else in the build tree.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "device_programs.h"
#include "plat/server.h"
#include "reference.h"
#include "temp_device.h"

namespace {

// The idle watch of bench::WatchIdle, a minute at the least.
constexpr double kWatchSeconds = bench::kIdleWatchSeconds;

// An X server in memory for as long as it lives, when Xvfb is installed; its display name, or
// empty when there is none.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const std::string program = "/usr/bin/Xvfb";
        int ready[2];
        if (access(program.c_str(), X_OK) != 0 || pipe2(ready, O_CLOEXEC) != 0) return;
        // Xvfb writes its display's number to the pipe once it takes connections.
        fcntl(ready[1], F_SETFD, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{
            program, "-displayfd", std::to_string(ready[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c = 0;
        while (pid_ && poll(&p, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty() && c == '\n') name_ = ":" + number;
    }
    ~VirtualDisplay()
    {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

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

// Where the server's window opens while it lives: on a display of its own when one can be made
// and no driver is named, else with the named driver or SDL's dummy one. The process's display
// and driver are as they were once it is gone.
class WindowDisplay {
public:
    explicit WindowDisplay(bool desktop)
    {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (const char* d = std::getenv("DISPLAY")) display_ = d;
        had_display_ = std::getenv("DISPLAY") != nullptr;
        if (desktop && !driver) {
            own_ = std::make_unique<VirtualDisplay>();
            if (!own_->name().empty()) setenv("DISPLAY", own_->name().c_str(), 1);
        }
        if (!driver) {
            set_driver_ = true;
            setenv("SDL_VIDEODRIVER", x() ? "x11" : "dummy", 1);
        }
    }
    ~WindowDisplay()
    {
        if (set_driver_) unsetenv("SDL_VIDEODRIVER");
        if (!x()) return;
        if (had_display_)
            setenv("DISPLAY", display_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    // The window is on an X display the benchmark made.
    bool x() const { return own_ && !own_->name().empty(); }

private:
    std::unique_ptr<VirtualDisplay> own_;
    std::string display_;
    bool had_display_ = false;
    bool set_driver_ = false;
};

void BM_IdleServer(benchmark::State& state)
{
    const bool desktop = state.range(0) != 0;
    WindowDisplay display(desktop);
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
    state.counters["rss_kib"] = double(bench::ProcStatusKib(pid, "VmRSS:"));
    state.counters["threads"] = double(bench::ProcStatusKib(pid, "Threads:"));
    state.counters["x_display"] = display.x() ? 1 : 0;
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
