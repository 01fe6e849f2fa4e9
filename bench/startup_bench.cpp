// Start-up of the suite's programs, each against a frame: Zonefinder from its start to the
// completed first paint of its screen; Dialcore, a hidden server, from its start to being ready
// to screen (its windows made) and on to the first paint of its incoming-call screen for a
// call that rings at that moment.
//
// Cold starts on a running device (the device server as its own process): Contacts on its list
// with 5,000, 10,000 and 100,000 contacts, Dialrules and Zonefinder, each started as the device
// starts a program (CreateProcessW on its device name), from the call to its first paint, with
// its memory then; and the device tool, from its start to its end, for --version and for one
// request to the server.
//
// The programs are found through $DORVANE_ZONEFINDER, $DORVANE_DIALCORE and
// $DORVANE_DEVICE_TOOL, else in the build tree.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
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

namespace {

// Ends the device the cold starts share (below): one device at a time.
void EndSharedDevice();

// A device with its server in this process, the sample contacts and the sounds.
class Device {
public:
    Device()
    {
        EndSharedDevice();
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
    explicit RunningDevice(int contacts = 0) : contacts_(contacts)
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
    int contacts() const { return contacts_; }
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
    int contacts_;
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

// The device the cold starts share, made again only when a benchmark asks for another number of
// contacts (storing 100,000 takes a while); one at a time, ended before the program's end.
std::unique_ptr<RunningDevice>& SharedDevice()
{
    static std::unique_ptr<RunningDevice> device;
    return device;
}
void EndSharedDevice() { SharedDevice().reset(); }
RunningDevice& DeviceWith(int contacts)
{
    std::unique_ptr<RunningDevice>& device = SharedDevice();
    if (device && device->contacts() != contacts) device.reset();
    if (!device) device = std::make_unique<RunningDevice>(contacts);
    return *device;
}

// What the cold starts of one benchmark gave in its runs so far (one a repetition): the median
// time and the median peak memory of each run, by the benchmark's number of contacts.
struct StartFigures {
    std::vector<double> ms, peak_kib;
};
std::map<int, StartFigures>& Measured()
{
    static std::map<int, StartFigures> measured;
    return measured;
}

// One cold start and the program's memory when it had painted.
struct Start {
    double ms = 0, cpu_ms = 0, rss_kib = 0, peak_kib = 0, faults = 0;
};

// Starts `device_name` (as the home screen starts it, with `command_line`) on the blanked screen
// of `device` and waits for its first paint at `probes`, then ends it with WM_QUIT; empty when
// it went well, else what went wrong.
std::string StartOnce(RunningDevice& device, const char16_t* device_name, const char16_t* command_line,
                      const std::vector<POINT>& probes, Start* out)
{
    device.Blank();
    if (ProbesPainted(probes)) return "the screen cannot be blanked";
    const auto start = bench::Clock::now();
    PROCESS_INFORMATION info;
    if (!StartOnDevice(device_name, command_line, &info)) return "the program cannot be started";
    const pid_t pid = pid_t(info.dwProcessId);
    const bool painted = bench::WaitFor([&] { return WindowOf(pid) && ProbesPainted(probes); });
    out->ms = bench::NanosSince(start) / 1e6;
    out->cpu_ms = bench::ProcessCpuSeconds(pid) * 1000;
    out->faults = double(bench::ProcessPageFaults(pid));
    out->rss_kib = double(bench::ProcStatusKib(pid, "VmRSS:"));
    out->peak_kib = double(bench::ProcStatusKib(pid, "VmHWM:"));
    if (HWND w = WindowOf(pid)) PostMessageW(w, WM_QUIT, 0, 0);
    const bool ended = WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    if (!painted) return "the program did not paint";
    if (!ended) return "the program did not end when told to";
    return {};
}

constexpr int kStartsPerRun = 10;

// The cold starts of 10,000 contacts, measured for the ratios of 100,000 when the run has none
// (the benchmark of 10,000 was filtered out): one run of kStartsPerRun starts, outside the
// timed iterations.
std::string MeasureTenThousand(const char16_t* device_name, const char16_t* command_line,
                               const std::vector<POINT>& probes)
{
    if (Measured().count(10000)) return {};
    RunningDevice& device = DeviceWith(10000);
    if (!device.error().empty()) return device.error();
    std::vector<double> ms, peak;
    for (int i = 0; i < kStartsPerRun; ++i) {
        Start s;
        const std::string error = StartOnce(device, device_name, command_line, probes, &s);
        if (!error.empty()) return error;
        ms.push_back(s.ms);
        peak.push_back(s.peak_kib);
    }
    StartFigures& figures = Measured()[10000];
    figures.ms.push_back(bench::Percentile(ms, 0.5));
    figures.peak_kib.push_back(bench::Percentile(peak, 0.5));
    return {};
}

// From the start of `device_name` (as the home screen starts it, with `command_line`) to its
// first paint at `probes`, once per iteration; the program is ended with WM_QUIT after each.
// Beside the times, the program's memory when it has painted: "rss_kib" and its peak so far,
// "peak_rss_kib" (VmHWM), and its processor time and page faults to then, "cpu_ms" and
// "faults", each the median over the starts. With 100,000 contacts, the time and
// the peak are also held against those of 10,000 measured in the same program
// ("ratio_100k_10k", "mem_ratio_100k_10k": against the median of the runs of 10,000, measured
// first when that benchmark did not run; linear growth is 10).
void ColdStart(benchmark::State& state, const char16_t* device_name, const char16_t* command_line, int contacts,
               const std::vector<POINT>& probes)
{
    if (contacts == 100000) {
        const std::string error = MeasureTenThousand(device_name, command_line, probes);
        if (!error.empty()) return state.SkipWithError(("10,000 contacts: " + error).c_str());
    }
    RunningDevice& device = DeviceWith(contacts);
    if (!device.error().empty()) return state.SkipWithError(device.error().c_str());
    std::vector<double> samples, cpu, rss, peak, faults;
    for (auto _ : state) {
        Start s;
        const std::string error = StartOnce(device, device_name, command_line, probes, &s);
        if (!error.empty()) return state.SkipWithError(error.c_str());
        samples.push_back(s.ms);
        cpu.push_back(s.cpu_ms);
        rss.push_back(s.rss_kib);
        peak.push_back(s.peak_kib);
        faults.push_back(s.faults);
        state.SetIterationTime(s.ms / 1000.0);
    }
    bench::ReportLatencies(state, samples);
    // The processor time the program used up to its first paint, which the machine's load
    // does not stretch.
    state.counters["cpu_ms"] = bench::Percentile(cpu, 0.5);
    state.counters["rss_kib"] = bench::Percentile(rss, 0.5);
    state.counters["peak_rss_kib"] = bench::Percentile(peak, 0.5);
    // The page faults up to the first paint, which the load does not change.
    state.counters["faults"] = bench::Percentile(faults, 0.5);
    if (contacts <= 0 || samples.empty()) return;
    StartFigures& figures = Measured()[contacts];
    figures.ms.push_back(bench::Percentile(samples, 0.5));
    figures.peak_kib.push_back(bench::Percentile(peak, 0.5));
    auto ten = Measured().find(10000);
    if (contacts == 100000 && ten != Measured().end()) {
        const double ten_ms = bench::Percentile(ten->second.ms, 0.5);
        const double ten_kib = bench::Percentile(ten->second.peak_kib, 0.5);
        if (ten_ms > 0) state.counters["ratio_100k_10k"] = figures.ms.back() / ten_ms;
        if (ten_kib > 0) state.counters["mem_ratio_100k_10k"] = figures.peak_kib.back() / ten_kib;
    }
}

// Contacts opening on its list (-c) with `contacts` contacts, to the list painted: inside the
// tab bar's light band and inside the list (QVGA portrait).
void BM_ColdStartContacts(benchmark::State& state)
{
    ColdStart(state, u"\\windows\\kuvocontacts.exe", u"-c", int(state.range(0)), {{90, 283}, {120, 100}});
}
BENCHMARK(BM_ColdStartContacts)
    ->Name("BM_ColdStart/Contacts")
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(kStartsPerRun)
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartDialrules(benchmark::State& state)
{
    ColdStart(state, u"\\windows\\Dialrules.exe", u"", 0, bench::ScreenProbes());
}
BENCHMARK(BM_ColdStartDialrules)
    ->Name("BM_ColdStart/Dialrules")
    ->UseManualTime()
    ->Iterations(kStartsPerRun)
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartZonefinder(benchmark::State& state)
{
    ColdStart(state, u"\\windows\\Zonefinder.exe", u"", 0, bench::ScreenProbes());
}
BENCHMARK(BM_ColdStartZonefinder)
    ->Name("BM_ColdStart/Zonefinder")
    ->UseManualTime()
    ->Iterations(kStartsPerRun)
    ->Unit(benchmark::kMillisecond);

// From the tool's start to its end: `--version` alone, and `windows`, one request to the
// running device's server.
void DeviceTool(benchmark::State& state, const std::vector<std::string>& args)
{
    RunningDevice& device = DeviceWith(0);
    if (!device.error().empty()) return state.SkipWithError(device.error().c_str());
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        const int rc = bench::RunDeviceTool(args);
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

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shared device's server is stopped before the window system's own globals go at exit.
    EndSharedDevice();
    return 0;
}
