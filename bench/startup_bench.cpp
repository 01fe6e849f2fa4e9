// Start-up of the suite's programs, each against a frame: Zonefinder from its start to the
// completed first paint of its screen; Dialcore, a hidden server, from its start to being ready
// to screen (its windows made) and on to the first paint of its incoming-call screen for a
// call that rings at that moment.
//
// Cold starts on a running device (the device server as its own process): Contacts with 5,000
// contacts, Dialrules and Zonefinder each started as the device starts a program
// (CreateProcessW on its device name), from the call to its first paint; and the device tool,
// from its start to its end, for --version and for one request to the server.
//
// The programs are found through $DORVANE_ZONEFINDER, $DORVANE_DIALCORE and
// $DORVANE_DEVICE_TOOL, else in the build tree.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <pimstore.h>

#include "device_programs.h"
#include "many_contacts.h"
#include "pim_device.h"
#include "pim_store.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "reference.h"
#include "temp_device.h"

extern char** environ;

namespace {

// A device with its server in this process, the sample contacts and the sounds.
class Device {
public:
    Device()
    {
        std::string error;
        if (!plat::StartInProcessServer(&error) || !plat::pim::SeedSampleContacts(&error) ||
            !plat::InstallSoundDefaults(&error))
            error_ = error.empty() ? "the device did not start" : error;
        else
            blank_ = std::make_unique<bench::BlankScreen>();
    }
    ~Device()
    {
        blank_.reset();
        plat::StopInProcessServer();
    }
    const std::string& error() const { return error_; }
    void Blank() { blank_->Show(); }

private:
    plat::testing::TempDevice device_;
    std::unique_ptr<bench::BlankScreen> blank_;
    std::string error_;
};

// The visible top-level window of a process, or null.
HWND WindowOf(pid_t pid)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.pid == pid && w.visible && !w.owner) return w.hwnd;
    return nullptr;
}

// Whether process `pid` has a top-level window of class `cls`.
bool HasWindowOf(pid_t pid, const std::u16string& cls)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.pid == pid && w.class_name == cls) return true;
    return false;
}

void BM_ZonefinderStartToFirstPaint(benchmark::State& state)
{
    Device device;
    if (!device.error().empty()) return state.SkipWithError(device.error().c_str());
    const std::string program = bench::ZonefinderProgram();
    std::vector<double> samples;
    for (auto _ : state) {
        device.Blank();
        if (bench::ScreenPainted()) return state.SkipWithError("the screen cannot be blanked");
        const auto start = bench::Clock::now();
        const pid_t pid = bench::StartProgram(program);
        if (!pid) return state.SkipWithError(("cannot start " + program).c_str());
        const bool painted = bench::WaitFor([&] { return WindowOf(pid) && bench::ScreenPainted(); });
        const double ms = bench::NanosSince(start) / 1e6;
        if (HWND w = WindowOf(pid)) PostMessageW(w, WM_CLOSE, 0, 0);
        if (!bench::EndedWithin(pid, 10000) || !painted)
            return state.SkipWithError(painted ? "Zonefinder did not end when closed" : "Zonefinder did not paint");
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    bench::ReportLatencies(state, samples);
}
BENCHMARK(BM_ZonefinderStartToFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_DialcoreStartToFirstPaint(benchmark::State& state)
{
    Device device;
    if (!device.error().empty()) return state.SkipWithError(device.error().c_str());
    const std::u16string number = u"+1 (617) 555-0155";
    uint32_t oid = 0;
    if (auto store = plat::pim::Store::Current()) oid = store->MatchNumber(number, nullptr);
    const std::string program = bench::DialcoreProgram();
    std::vector<double> samples, ready;
    for (auto _ : state) {
        bench::EndCallAsThePhoneDoes();
        device.Blank();
        if (bench::ScreenPainted()) return state.SkipWithError("the screen cannot be blanked");
        const auto start = bench::Clock::now();
        const pid_t pid = bench::StartProgram(program);
        if (!pid) return state.SkipWithError(("cannot start " + program).c_str());
        // This copy's window: the last one's may still be listed for a moment after it ended.
        const bool up = bench::WaitFor([pid] { return HasWindowOf(pid, u"ClassCheekGuard"); });
        ready.push_back(bench::NanosSince(start) / 1e6);
        if (up) bench::RingAsThePhoneDoes(number, u"Ava Brown", oid);
        const bool painted = up && bench::WaitFor(bench::ScreenPainted);
        const double ms = bench::NanosSince(start) / 1e6;
        bench::EndCallAsThePhoneDoes();
        if (HWND main = FindWindowW(u"ClassDialcore", nullptr)) PostMessageW(main, WM_COMMAND, 32771, 0);
        if (!bench::EndedWithin(pid, 10000) || !painted)
            return state.SkipWithError(!up        ? "Dialcore did not start"
                                       : !painted ? "Dialcore did not paint"
                                                  : "Dialcore did not end when told to");
        // The next copy would take a window still listed for this one for a running copy and
        // leave at once: its windows go first.
        if (!bench::WaitFor(
                [] { return !bench::HasWindow(u"ClassDialcore") && !bench::HasWindow(u"ClassCheekGuard"); }))
            return state.SkipWithError("the ended Dialcore's windows stayed");
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    bench::ReportLatencies(state, samples);
    state.counters["ready_ms"] = bench::Percentile(ready, 0.5);
}
BENCHMARK(BM_DialcoreStartToFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// ---- Cold starts on a running device ----

// A device whose server runs as its own process, as on the desktop, with `contacts` contacts
// stored through the contacts object model.
class RunningDevice {
public:
    explicit RunningDevice(int contacts = 0)
    {
        std::string error;
        if (!plat::StartServerProcess(true, &error)) {
            error_ = error.empty() ? "the device server did not start" : error;
            return;
        }
        if (contacts > 0 && !AddContacts(contacts)) {
            error_ = "the contacts could not be stored";
            return;
        }
        blank_ = std::make_unique<bench::BlankScreen>();
    }
    ~RunningDevice()
    {
        blank_.reset();
        plat::StopServer(5000);
    }
    const std::string& error() const { return error_; }
    void Blank() { blank_->Show(); }

private:
    static bool AddContacts(int n)
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IPOutlookApp* app = nullptr;
        bool ok = SUCCEEDED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                             reinterpret_cast<void**>(&app))) &&
                  app && SUCCEEDED(app->Logon(0)) && bench::AddManyContacts(app, n);
        if (app) {
            app->Logoff();
            app->Release();
        }
        CoUninitialize();
        return ok;
    }

    plat::testing::TempDevice device_;
    std::unique_ptr<bench::BlankScreen> blank_;
    std::string error_;
};

// Starts the device program `device_name` with `command_line` as the device does; false when it
// cannot.
bool StartOnDevice(const char16_t* device_name, std::u16string command_line, PROCESS_INFORMATION* info)
{
    *info = PROCESS_INFORMATION{};
    if (!CreateProcessW(device_name, command_line.empty() ? nullptr : command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, nullptr, info))
        return false;
    CloseHandle(info->hThread);
    return true;
}

// Points that show something other than the blank colour.
bool ProbesPainted(const std::vector<POINT>& probes)
{
    for (const POINT& p : probes) {
        uint32_t rgb = 0;
        if (!plat::ReadScreenPixel(p.x, p.y, &rgb) || bench::IsBlank(rgb)) return false;
    }
    return true;
}

// From the start of `device_name` (as the home screen starts it, with `command_line`) to its first
// paint at `probes`, once per iteration; the program is ended with WM_QUIT after each.
void ColdStart(benchmark::State& state, const char16_t* device_name, const char16_t* command_line, int contacts,
               const std::vector<POINT>& probes)
{
    RunningDevice device(contacts);
    if (!device.error().empty()) return state.SkipWithError(device.error().c_str());
    std::vector<double> samples, cpu;
    for (auto _ : state) {
        device.Blank();
        if (ProbesPainted(probes)) return state.SkipWithError("the screen cannot be blanked");
        const auto start = bench::Clock::now();
        PROCESS_INFORMATION info;
        if (!StartOnDevice(device_name, command_line, &info))
            return state.SkipWithError("the program cannot be started");
        const pid_t pid = pid_t(info.dwProcessId);
        const bool painted = bench::WaitFor([&] { return WindowOf(pid) && ProbesPainted(probes); });
        const double ms = bench::NanosSince(start) / 1e6;
        cpu.push_back(bench::ProcessCpuSeconds(pid) * 1000);
        if (HWND w = WindowOf(pid)) PostMessageW(w, WM_QUIT, 0, 0);
        const bool ended = WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hProcess);
        if (!ended || !painted)
            return state.SkipWithError(painted ? "the program did not end when told to" : "the program did not paint");
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    bench::ReportLatencies(state, samples);
    // The processor time the program used up to its first paint, which the machine's load
    // does not stretch.
    state.counters["cpu_ms"] = bench::Percentile(cpu, 0.5);
}

void BM_ColdStartContacts5000(benchmark::State& state)
{
    // Inside the tab bar's light band and inside the view (QVGA portrait).
    ColdStart(state, u"\\windows\\kuvocontacts.exe", u"-f", 5000, {{90, 283}, {120, 100}});
}
BENCHMARK(BM_ColdStartContacts5000)
    ->Name("BM_ColdStart/Contacts5000")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartDialrules(benchmark::State& state)
{
    ColdStart(state, u"\\windows\\Dialrules.exe", u"", 0, bench::ScreenProbes());
}
BENCHMARK(BM_ColdStartDialrules)
    ->Name("BM_ColdStart/Dialrules")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartZonefinder(benchmark::State& state)
{
    ColdStart(state, u"\\windows\\Zonefinder.exe", u"", 0, bench::ScreenProbes());
}
BENCHMARK(BM_ColdStartZonefinder)
    ->Name("BM_ColdStart/Zonefinder")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

std::string DeviceToolProgram() { return bench::BuiltProgram("DORVANE_DEVICE_TOOL", "devicetool/dorvane-device-tool"); }

// Runs the device tool with `args` on the current device, its output dropped; its exit status,
// -1 when it cannot run.
int RunDeviceTool(std::vector<std::string> args)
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

// From the tool's start to its end: `--version` alone, and `windows`, one request to the
// running device's server.
void DeviceTool(benchmark::State& state, const std::vector<std::string>& args)
{
    RunningDevice device;
    if (!device.error().empty()) return state.SkipWithError(device.error().c_str());
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        const int rc = RunDeviceTool(args);
        const double ms = bench::NanosSince(start) / 1e6;
        if (rc != 0) return state.SkipWithError("the device tool failed");
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    bench::ReportLatencies(state, samples);
}

void BM_DeviceToolVersion(benchmark::State& state) { DeviceTool(state, {"--version"}); }
BENCHMARK(BM_DeviceToolVersion)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_DeviceToolRequest(benchmark::State& state) { DeviceTool(state, {"windows"}); }
BENCHMARK(BM_DeviceToolRequest)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
