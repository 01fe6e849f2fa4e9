// The suite's programs on a benchmark's device: finding and starting them, reading their
// processes' figures, telling when a screen has been painted, and keeping the machine busy.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "plat/device.h"
#include "plat/server.h"
#include "reference.h"
#include "snapi.h"
#include "wait.h"

extern char** environ;

namespace bench {

// A program of the build: $<env> when set, else <build folder>/<relative> (this program runs
// from <build folder>/bench).
inline std::string BuiltProgram(const char* env, const char* relative)
{
    if (const char* path = std::getenv(env); path && *path) return path;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / relative).string();
}

inline std::string DialcoreProgram() { return BuiltProgram("DORVANE_DIALCORE", "Dialcore/Dialcore"); }
inline std::string ZonefinderProgram() { return BuiltProgram("DORVANE_ZONEFINDER", "Zonefinder/Zonefinder"); }
inline std::string ServerProgram()
{
    return BuiltProgram("DORVANE_DEVICE_SERVER", "platform/device/dorvane-device-server");
}

// Starts `program` with `args` on the current device, its files set up by `actions` when given;
// its process id, 0 when it cannot start.
inline pid_t StartProgram(const std::string& program, std::vector<std::string> args = {},
                          const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DORVANE_DEVICE=", 15) != 0) env.emplace_back(*e);
    env.push_back("DORVANE_DEVICE=" + plat::DeviceDir());
    args.insert(args.begin(), program);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), envp.data()) == 0 ? pid : 0;
}

inline std::string DeviceToolProgram() { return BuiltProgram("DORVANE_DEVICE_TOOL", "devicetool/dorvane-device-tool"); }

// Runs the device tool with `args` on the current device, its output dropped; its exit status,
// -1 when it cannot run.
inline int RunDeviceTool(std::vector<std::string> args)
{
    const std::string program = DeviceToolProgram();
    args.insert(args.begin(), program);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DORVANE_DEVICE=", 15) != 0) env.emplace_back(*e);
    env.push_back("DORVANE_DEVICE=" + plat::DeviceDir());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a started program to end, killing it after `ms`; true when it ended by itself.
inline bool EndedWithin(pid_t pid, int ms) { return plat::testing::WaitExit(pid, ms) >= 0; }

// Polls `condition` (dispatching this thread's messages meanwhile) until it holds; false after
// `ms`. It looks every 200 us, where the tests' shared wait looks every 10 ms: what it waits
// for is what a benchmark times.
template <class F>
bool WaitFor(F condition, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        plat::testing::PumpMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// A field of /proc/<pid>/status in KiB ("VmRSS:"), -1 when it cannot be read.
inline long ProcStatusKib(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// The fields of /proc/<pid>/stat from its third on (the state), empty when it cannot be read.
inline std::vector<std::string> ProcStatFields(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold spaces) start after its ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    return fields;
}

// Processor time a process has used so far (user and system), in seconds.
inline double ProcessCpuSeconds(pid_t pid)
{
    const std::vector<std::string> fields = ProcStatFields(pid);
    // utime and stime are fields 14 and 15 of the line; the list starts at field 3.
    if (fields.size() < 13) return 0;
    return double(std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) / double(sysconf(_SC_CLK_TCK));
}

// The page faults a process has taken so far (minor and major: fields 10 and 12), -1 when they
// cannot be read. Pages made present in bulk count one each too, though they cost far less.
inline long ProcessPageFaults(pid_t pid)
{
    const std::vector<std::string> fields = ProcStatFields(pid);
    if (fields.size() < 10) return -1;
    return std::atol(fields[7].c_str()) + std::atol(fields[9].c_str());
}

// Times the threads of a process stopped running so far: the switches in which a thread gave up
// the processor to wait (voluntary: each a sleep and a wake-up) and those in which it was running
// when another took the processor (involuntary: it had woken up and still had work).
struct ProcessSwitches {
    long voluntary = 0, involuntary = 0;
};
inline ProcessSwitches ProcessContextSwitches(pid_t pid)
{
    ProcessSwitches total;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0) total.voluntary += std::atol(line.c_str() + 24);
            if (line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0)
                total.involuntary += std::atol(line.c_str() + 27);
        }
    }
    return total;
}

// The shortest watch of a process at idle: a minute, so that a timer of ten seconds or slower
// shows in it (each watch sees the minute change once).
constexpr double kIdleWatchSeconds = 60.0;

// What a process used while it was watched for a while: processor time and wake-ups (both kinds
// of switch), each per second of the watch.
struct IdleUse {
    double seconds = 0, cpu_per_s = 0, wakeups_per_s = 0, voluntary_per_s = 0, involuntary_per_s = 0;
};
// Watches `pid` for `seconds`, never less than kIdleWatchSeconds.
inline IdleUse WatchIdle(pid_t pid, double seconds = kIdleWatchSeconds)
{
    const double cpu0 = ProcessCpuSeconds(pid);
    const ProcessSwitches switches0 = ProcessContextSwitches(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(seconds, kIdleWatchSeconds)));
    const ProcessSwitches switches = ProcessContextSwitches(pid);
    IdleUse use;
    use.seconds = NanosSince(start) / 1e9;
    use.cpu_per_s = (ProcessCpuSeconds(pid) - cpu0) / use.seconds;
    use.voluntary_per_s = double(switches.voluntary - switches0.voluntary) / use.seconds;
    use.involuntary_per_s = double(switches.involuntary - switches0.involuntary) / use.seconds;
    use.wakeups_per_s = use.voluntary_per_s + use.involuntary_per_s;
    return use;
}

// A processor-bound process per processor for as long as it lives: the machine is busy.
class BusyMachine {
public:
    explicit BusyMachine(bool busy)
    {
        if (!busy) return;
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) spinners_.push_back(pid);
        }
    }
    ~BusyMachine()
    {
        for (pid_t pid : spinners_) kill(pid, SIGKILL);
        for (pid_t pid : spinners_) waitpid(pid, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::vector<pid_t> spinners_;
};

// ---- The phone's state ----

// HKLM "System\\State\\Phone", kept open as the phone program keeps it.
inline HKEY PhoneStateKey()
{
    static HKEY key = nullptr;
    if (!key)
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
    return key;
}

inline void SetPhoneText(const WCHAR* name, const std::u16string& text)
{
    RegSetValueExW(PhoneStateKey(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(WCHAR)));
}

inline void SetPhoneDword(const WCHAR* name, DWORD v)
{
    RegSetValueExW(PhoneStateKey(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

// The phone program's order of values for an incoming call from a contact's mobile number (no
// other call active), then the "Status" change; answers the moment of that change.
inline Clock::time_point RingAsThePhoneDoes(const std::u16string& number, const std::u16string& name, DWORD oid)
{
    HKEY key = PhoneStateKey();
    RegDeleteValueW(key, u"Caller Number");
    RegDeleteValueW(key, u"Caller Name");
    RegDeleteValueW(key, u"Caller OID");
    SetPhoneText(u"Incoming Caller Number", number);
    SetPhoneText(u"Incoming Caller Name", name);
    SetPhoneText(u"Last Incoming Caller PropName", u"m");
    SetPhoneDword(u"Incoming Caller OID", oid);
    SetPhoneDword(u"Active Call Count", 1);
    const auto start = Clock::now();
    SetPhoneDword(u"Status", SN_PHONEINCOMINGCALL_BITMASK);
    return start;
}

// The end of a rejected call as the phone program writes it: the count first, then "Status".
inline void EndCallAsThePhoneDoes()
{
    SetPhoneDword(u"Active Call Count", 0);
    SetPhoneDword(u"Status", 0);
}

// ---- Screens ----

// A full-screen window of this process, painted in a colour no screen of the suite uses: shown
// and repainted before a program's screen is awaited, so that the screen's paint shows.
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

class BlankScreen {
public:
    // Made once the device's server runs, destroyed before it stops.
    BlankScreen()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = BlankProc;
        wc.lpszClassName = u"BenchBlank";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"BenchBlank", u"blank", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                  GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    }
    ~BlankScreen()
    {
        if (window_) DestroyWindow(window_);
    }
    BlankScreen(const BlankScreen&) = delete;
    BlankScreen& operator=(const BlankScreen&) = delete;

    // Repaints the window: what is not covered by another window shows the blank colour.
    void Show()
    {
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
        plat::testing::PumpMessages();
    }

private:
    HWND window_ = nullptr;
};

// The blank colour as the framebuffer gives it back (RGB565 on a 16-bit screen).
inline bool IsBlank(uint32_t rgb) { return (rgb & 0xF8FCF8) == 0xF800F8; }

// Points of a QVGA screen (scaled at VGA) that every screen of the suite paints: inside the
// status bar and inside both soft keys.
inline std::vector<POINT> ScreenProbes()
{
    const int scale = GetSystemMetrics(SM_CXSCREEN) >= 480 ? 2 : 1;
    return {{120 * scale, 2 * scale}, {40 * scale, 300 * scale}, {200 * scale, 300 * scale}};
}

// Whether every probe shows something other than the blank colour.
inline bool ScreenPainted()
{
    for (const POINT& p : ScreenProbes()) {
        uint32_t rgb = 0;
        if (!plat::ReadScreenPixel(p.x, p.y, &rgb) || IsBlank(rgb)) return false;
    }
    return true;
}

// A top-level window of class `cls` exists (and is visible when `visible` is set).
inline bool HasWindow(const std::u16string& cls, bool visible = false)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == cls && (!visible || w.visible)) return true;
    return false;
}

}  // namespace bench
