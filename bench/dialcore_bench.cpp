// Dialcore across processes. On the device as it runs: a device made by the device tool, its
// server a program of its own, which starts the home screen and Dialcore from the device's
// start-up folder, and the phone stand-in. A call is requested as the device tool's `call
// incoming` requests it and timed from the request to Dialcore's incoming-call screen painted
// and in front on the screen, with the machine as it is and with one busy process per processor;
// every call's time is a sample handed to the report. After each call the phone ends it,
// Dialcore's post-call screen comes up and is closed by its Quit soft key, and the next call
// finds the home screen in front, as a phone between calls shows it. Beside it, Dialcore's
// memory through its start and its first call (the peak, VmHWM) and after many calls.
//
// References with the server inside this process and Dialcore started by the benchmark: from
// the phone's "Status" change written here to the first paint, and the same call through the
// phone stand-in. The latencies' 99th percentile is held against a frame, the memory against the
// phone program's.
//
// $DORVANE_BENCH_CALLS sets the number of calls of each run of BM_CallOnTheDevice (100 by
// default); each run reports how many of its calls took over 50 ms ("over_50ms").
//
// Dialcore is found through $DORVANE_DIALCORE, else in the build tree (../Dialcore/Dialcore);
// the device tool through $DORVANE_DEVICE_TOOL; the phone program and the device server as the
// platform finds them.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "device_programs.h"
#include "pim_device.h"
#include "pim_store.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/state.h"
#include "reference.h"
#include "temp_device.h"

namespace {

// The caller of every call: a sample contact, found by the mobile number the phone receives.
const WCHAR kNumber[] = u"+1 (617) 555-0155";
const WCHAR kName[] = u"Ava Brown";
// The device tool's `call incoming "+1 (617) 555-0155"`: name and contact from the contacts,
// nothing late.
const std::vector<std::string> kIncomingCall{"incoming", "+1 (617) 555-0155", "-", "-", "-", "-"};

// A call slower than this is one a user notices.
constexpr double kNoticedMs = 50.0;

bool InCallShown() { return bench::HasWindow(u"ClassCheekGuard", true); }
bool PostCallShown() { return bench::HasWindow(u"ClassPostCall", true); }

// The phone program's own incoming-call window shows (Dialcore puts it away).
bool PhoneIncomingShown()
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == u"Dialog" && w.title == u"Phone - Incoming" && w.visible) return true;
    return false;
}

// The colours of the incoming-call screen at points that every one of its paints draws the same
// for one caller: both soft keys, the caller's picture and the name panel (not the status bar's
// clock, the globe's turn or the local time). Scaled at VGA.
std::vector<uint32_t> IncomingColours()
{
    const int scale = GetSystemMetrics(SM_CXSCREEN) >= 480 ? 2 : 1;
    std::vector<uint32_t> colours;
    for (POINT p : {POINT{40, 300}, POINT{200, 300}, POINT{30, 60}, POINT{172, 92}}) {
        uint32_t rgb = 0;
        plat::ReadScreenPixel(p.x * scale, p.y * scale, &rgb);
        colours.push_back(rgb);
    }
    return colours;
}

// The process of the top-level window of class `cls`, 0 when there is none.
pid_t PidOfWindow(const std::u16string& cls)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == cls) return w.pid;
    return 0;
}

// Where the device server runs and who starts Dialcore: the server inside this process and
// Dialcore started by the benchmark (the references), or the device as it runs.
enum class Layout {
    InProcess,
    AsItRuns,
};

// One device with the sample contacts, the sounds and Dialcore running on it. One at a time:
// the benchmarks of one layout share it, a benchmark of the other layout replaces it.
class DialcoreDevice {
public:
    explicit DialcoreDevice(Layout layout) : layout_(layout) { ok_ = Start(); }
    ~DialcoreDevice() { Close(); }
    DialcoreDevice(const DialcoreDevice&) = delete;
    DialcoreDevice& operator=(const DialcoreDevice&) = delete;

    // Ends Dialcore through its quit command, the phone and the server, before the window
    // system's own globals go at exit.
    void Close()
    {
        if (layout_ == Layout::InProcess) StopDialcore();
        if (phone_) plat::phone::StopPhone();
        phone_ = false;
        blank_.reset();
        if (layout_ == Layout::InProcess) {
            plat::StopInProcessServer();
        } else if (server_) {
            // The server ends the programs it started (Dialcore, the home screen) first.
            plat::StopServer(5000);
            bench::EndedWithin(server_, 10000);
            server_ = 0;
        }
        pid_ = 0;
        ok_ = false;
    }
    // Dialcore started afresh: no call has come in yet. On the device as it runs, Dialcore is
    // killed and its device starts it again, as it starts a program of its start-up folder that
    // ended without being asked to.
    bool RestartDialcore()
    {
        if (layout_ == Layout::InProcess) {
            StopDialcore();
            return StartDialcore();
        }
        const pid_t old = pid_;
        if (old) kill(old, SIGKILL);
        if (!bench::WaitFor([old] {
                const pid_t now = PidOfWindow(u"ClassDialcore");
                return now && now != old && bench::HasWindow(u"ClassCheekGuard");
            }))
            return Fail("the device did not start Dialcore again");
        return FoundDialcore();
    }

    Layout layout() const { return layout_; }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    uint32_t oid() const { return oid_; }
    // Repaints this process's blank window (references only): the screen shows its colour where
    // no other window covers it.
    void Blank()
    {
        if (blank_) blank_->Show();
    }
    // Starts the phone program on the device (once).
    bool StartPhone(std::string* error)
    {
        if (!phone_) phone_ = plat::phone::EnsurePhoneRunning(error);
        return phone_;
    }

private:
    bool Fail(const std::string& error)
    {
        error_ = error.empty() ? "the device did not start" : error;
        return false;
    }
    bool Start()
    {
        std::string error;
        if (layout_ == Layout::InProcess) {
            if (!plat::StartInProcessServer(&error)) return Fail(error);
            // The sample contacts, the ring tones and the state values of a new device
            // (battery, signal, operator).
            if (!plat::pim::SeedSampleContacts(&error) || !plat::InstallSoundDefaults(&error) ||
                !plat::EnsureStateDefaults(&error))
                return Fail(error);
            blank_ = std::make_unique<bench::BlankScreen>();
        } else {
            // A new device as the device tool makes it: sample data, and the home screen and
            // Dialcore in its start-up folder, which its server starts.
            if (bench::RunDeviceTool({"create", "--replace"}) != 0)
                return Fail("the device tool could not make a device (" + bench::DeviceToolProgram() + ")");
            server_ = bench::StartProgram(bench::ServerProgram(), {"--headless"});
            if (!server_ || !bench::WaitFor([] { return plat::IsServerRunning(); }))
                return Fail("the device server did not start (" + bench::ServerProgram() + ")");
            // The home screen's window class.
            if (!bench::WaitFor([] { return bench::HasWindow(u"DesktopExplorerWindow", true); }))
                return Fail("the device did not start its home screen");
            if (!bench::WaitFor([] { return bench::HasWindow(u"ClassCheekGuard"); }))
                return Fail("the device did not start Dialcore");
            if (!StartPhone(&error)) return Fail(error);
        }
        if (auto store = plat::pim::Store::Current()) oid_ = store->MatchNumber(kNumber, nullptr);
        if (!oid_) return Fail("the sample caller is no contact");
        return layout_ == Layout::InProcess ? StartDialcore() : FoundDialcore();
    }
    bool StartDialcore()
    {
        pid_ = bench::StartProgram(bench::DialcoreProgram());
        if (!pid_ || !bench::WaitFor([] { return bench::HasWindow(u"ClassCheekGuard"); }))
            return Fail("Dialcore did not start (" + bench::DialcoreProgram() + ")");
        return FoundDialcore();
    }
    // Dialcore's process, once its start-up has ended.
    bool FoundDialcore()
    {
        HWND main = FindWindowW(u"ClassDialcore", nullptr);
        if (!main || !plat::WaitInputIdle(main, 20000)) return Fail("Dialcore's start-up did not end");
        if (layout_ == Layout::AsItRuns) pid_ = PidOfWindow(u"ClassDialcore");
        return pid_ != 0 || Fail("Dialcore has no process");
    }
    void StopDialcore()
    {
        if (!pid_) return;
        if (HWND main = FindWindowW(u"ClassDialcore", nullptr)) PostMessageW(main, WM_COMMAND, 32771, 0);
        bench::EndedWithin(pid_, 10000);
        pid_ = 0;
    }

    plat::testing::TempDevice device_;
    Layout layout_;
    std::unique_ptr<bench::BlankScreen> blank_;
    pid_t server_ = 0;
    pid_t pid_ = 0;
    uint32_t oid_ = 0;
    bool ok_ = false;
    bool phone_ = false;
    std::string error_;
};

std::unique_ptr<DialcoreDevice>& TheDevice()
{
    static std::unique_ptr<DialcoreDevice> device;
    return device;
}

DialcoreDevice& SharedDevice(Layout layout)
{
    std::unique_ptr<DialcoreDevice>& device = TheDevice();
    if (device && device->layout() != layout) device.reset();
    if (!device) device = std::make_unique<DialcoreDevice>(layout);
    return *device;
}

// Ends the call the way the phone program rejects one, and waits until Dialcore's screen is
// gone and the screen is blank again.
bool EndCallAndBlank(DialcoreDevice& device, benchmark::State& state)
{
    bench::EndCallAsThePhoneDoes();
    if (!bench::WaitFor([] { return !InCallShown(); })) {
        state.SkipWithError("the screen did not go away");
        return false;
    }
    device.Blank();
    if (bench::ScreenPainted()) {
        state.SkipWithError("the screen cannot be blanked");
        return false;
    }
    return true;
}

// Calls through the phone program: `call incoming` as the device tool sends it, and the end of
// the call by the phone's END. Between calls the screen is blanked (the references), or shows
// what the device shows then (the device as it runs: the post-call screen, closed by its Quit
// soft key, then the home screen), so that the next call's paint shows.
class PhoneCalls {
public:
    explicit PhoneCalls(DialcoreDevice& device) : device_(device) {}

    // A first call, to learn Dialcore's screen by its colours: the phone program's own window
    // comes up too, and Dialcore's first call may take a while. `settled` runs once the
    // screen has settled, before the call ends.
    bool Learn(
        std::string* error, const std::function<void()>& settled = [] {})
    {
        if (!Ring(error)) return false;
        if (!bench::WaitFor([] { return InCallShown() && !PhoneIncomingShown(); }) || !plat::WaitScreenSettled(20000) ||
            !bench::ScreenPainted()) {
            *error = "the incoming-call screen did not settle";
            std::string answer;
            plat::phone::PhoneRequest({"end"}, &answer);  // the next call finds the phone free
            return false;
        }
        shown_ = IncomingColours();
        settled();
        return HangUp(error);
    }
    bool Ring(std::string* error)
    {
        std::string answer;
        if (plat::phone::PhoneRequest(kIncomingCall, &answer)) return true;
        *error = answer;
        return false;
    }
    // Dialcore's incoming-call screen is on the screen as the first call showed it.
    bool Shown() const { return IncomingColours() == shown_ && InCallShown(); }
    bool WaitPainted()
    {
        return bench::WaitFor([&] { return Shown(); });
    }
    bool HangUp(std::string* error)
    {
        std::string answer;
        if (!plat::phone::PhoneRequest({"end"}, &answer) || !bench::WaitFor([] { return !InCallShown(); })) {
            *error = "the call did not end: " + answer;
            return false;
        }
        if (device_.layout() == Layout::InProcess) {
            device_.Blank();
            if (bench::ScreenPainted()) {
                *error = "the screen cannot be blanked";
                return false;
            }
            return true;
        }
        // A missed call's post-call screen comes up after a moment; its Quit soft key closes it.
        if (!bench::WaitFor([] { return PostCallShown(); }, 5000)) {
            *error = "the post-call screen did not come up";
            return false;
        }
        plat::WaitScreenSettled(5000);
        if (!plat::InjectKeyPress(VK_F1) || !bench::WaitFor([] { return !PostCallShown(); }, 5000)) {
            *error = "the post-call screen did not close";
            return false;
        }
        if (!plat::WaitScreenSettled(20000) || IncomingColours() == shown_) {
            *error = "the home screen did not come back";
            return false;
        }
        return true;
    }

private:
    DialcoreDevice& device_;
    std::vector<uint32_t> shown_;
};

// From the call's request to the phone to Dialcore's screen painted and in front.
void TimeCallsThroughThePhone(benchmark::State& state, DialcoreDevice& device, bool busyMachine)
{
    std::string error;
    if (!device.StartPhone(&error)) return state.SkipWithError(error.c_str());
    PhoneCalls calls(device);
    if (!calls.Learn(&error)) return state.SkipWithError(error.c_str());
    bench::BusyMachine busy(busyMachine);
    std::vector<double> samples;
    const double cpu = bench::ProcessCpuSeconds(device.pid());
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        if (!calls.Ring(&error)) return state.SkipWithError(error.c_str());
        if (!calls.WaitPainted()) return state.SkipWithError("the screen was not painted");
        const double ms = bench::NanosSince(start) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (!calls.HangUp(&error)) return state.SkipWithError(error.c_str());
    }
    bench::ReportLatencies(state, samples);
    long noticed = 0;
    for (double ms : samples) noticed += ms > kNoticedMs ? 1 : 0;
    state.counters["over_50ms"] = double(noticed);
    // Dialcore's own processor time for a call and its end.
    if (!samples.empty())
        state.counters["dialcore_cpu_ms"] = (bench::ProcessCpuSeconds(device.pid()) - cpu) * 1000.0 / samples.size();
}

// The calls of each run: $DORVANE_BENCH_CALLS, else 100.
benchmark::IterationCount CallsPerRun()
{
    const char* text = std::getenv("DORVANE_BENCH_CALLS");
    const long calls = text ? std::atol(text) : 0;
    return calls > 0 ? calls : 100;
}

// The device as it runs.
void BM_CallOnTheDevice(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice(Layout::AsItRuns);
    if (!device.ok()) return state.SkipWithError(device.error().c_str());
    TimeCallsThroughThePhone(state, device, state.range(0) != 0);
}
BENCHMARK(BM_CallOnTheDevice)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("busy")
    ->UseManualTime()
    ->Iterations(CallsPerRun())
    ->Unit(benchmark::kMillisecond);

// Dialcore's memory on the device as it runs: started afresh by its device, through its start
// ("peak_start_kib", VmHWM before any call) and its first call ("peak_first_call_kib", VmHWM
// once the call's screen has settled; "rss_first_call_kib" then), after it
// ("rss_after_first_kib"), and after many more calls (each rung, shown and ended through the
// phone program): "rss_after_kib", of it "rss_after_file_kib" in pages of files (its code, the
// libraries', fonts) and "rss_after_anon_kib" in its own memory, and "peak_rss_kib", the peak
// of its whole life.
void BM_DialcoreMemoryOverCalls(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice(Layout::AsItRuns);
    if (!device.ok()) return state.SkipWithError(device.error().c_str());
    std::string error;
    if (!device.StartPhone(&error)) return state.SkipWithError(error.c_str());
    const int more = int(state.range(0));
    long before = 0, start_peak = 0, in_call = 0, call_peak = 0, first = 0, after = 0, after_file = 0, after_anon = 0,
         peak = 0;
    for (auto _ : state) {
        if (!device.RestartDialcore()) return state.SkipWithError(device.error().c_str());
        const pid_t pid = device.pid();
        before = bench::ProcStatusKib(pid, "VmRSS:");
        start_peak = bench::ProcStatusKib(pid, "VmHWM:");
        PhoneCalls calls(device);
        // The first call, its memory read while its screen shows.
        if (!calls.Learn(&error, [&] {
                in_call = bench::ProcStatusKib(pid, "VmRSS:");
                call_peak = bench::ProcStatusKib(pid, "VmHWM:");
            }))
            return state.SkipWithError(error.c_str());
        first = bench::ProcStatusKib(pid, "VmRSS:");
        for (int i = 0; i < more; ++i)
            if (!calls.Ring(&error) || !calls.WaitPainted() || !calls.HangUp(&error))
                return state.SkipWithError(error.empty() ? "the screen was not painted" : error.c_str());
        // What the calls left once Dialcore waits again.
        plat::WaitInputIdle(FindWindowW(u"ClassDialcore", nullptr), 5000);
        after = bench::ProcStatusKib(pid, "VmRSS:");
        after_file = bench::ProcStatusKib(pid, "RssFile:");
        after_anon = bench::ProcStatusKib(pid, "RssAnon:");
        peak = bench::ProcStatusKib(pid, "VmHWM:");
    }
    state.counters["rss_before_kib"] = double(before);
    state.counters["peak_start_kib"] = double(start_peak);
    state.counters["rss_first_call_kib"] = double(in_call);
    state.counters["peak_first_call_kib"] = double(call_peak);
    state.counters["rss_after_first_kib"] = double(first);
    state.counters["rss_after_kib"] = double(after);
    state.counters["rss_after_file_kib"] = double(after_file);
    state.counters["rss_after_anon_kib"] = double(after_anon);
    state.counters["peak_rss_kib"] = double(peak);
    state.counters["calls"] = double(more + 1);
}
BENCHMARK(BM_DialcoreMemoryOverCalls)->Arg(30)->ArgName("more_calls")->Iterations(1)->Unit(benchmark::kMillisecond);

// Reference: from the "Status" change written here, with the server in this process, to the
// completed first paint, with the machine as it is (0) or with every processor busy (1).
void BM_StatusToFirstPaint(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice(Layout::InProcess);
    if (!device.ok()) return state.SkipWithError(device.error().c_str());
    if (!EndCallAndBlank(device, state)) return;
    bench::BusyMachine busy(state.range(0) != 0);
    std::vector<double> samples;
    const double cpu = bench::ProcessCpuSeconds(device.pid());
    for (auto _ : state) {
        const auto start = bench::RingAsThePhoneDoes(kNumber, kName, device.oid());
        if (!bench::WaitFor(bench::ScreenPainted)) return state.SkipWithError("the screen was not painted");
        const double ms = bench::NanosSince(start) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (!EndCallAndBlank(device, state)) return;
    }
    bench::ReportLatencies(state, samples);
    if (!samples.empty())
        state.counters["dialcore_cpu_ms"] = (bench::ProcessCpuSeconds(device.pid()) - cpu) * 1000.0 / samples.size();
}
BENCHMARK(BM_StatusToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("busy")
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// Reference: the call through the phone program with the server in this process.
void BM_CallThroughThePhone(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice(Layout::InProcess);
    if (!device.ok()) return state.SkipWithError(device.error().c_str());
    TimeCallsThroughThePhone(state, device, false);
}
BENCHMARK(BM_CallThroughThePhone)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Dialcore's memory while it waits for calls, next to the phone program's.
void BM_DialcoreIdleMemory(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice(Layout::InProcess);
    if (!device.ok()) return state.SkipWithError(device.error().c_str());
    std::string error;
    if (!device.StartPhone(&error)) return state.SkipWithError(error.c_str());
    if (!EndCallAndBlank(device, state)) return;
    pid_t phone = 0;
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == u"Dialog" && w.title == u"Phone - Incoming") phone = w.pid;
    long rss = 0, peak = 0;
    for (auto _ : state) {
        rss = bench::ProcStatusKib(device.pid(), "VmRSS:");
        peak = bench::ProcStatusKib(device.pid(), "VmHWM:");
        benchmark::DoNotOptimize(rss);
    }
    state.counters["rss_kib"] = double(rss);
    state.counters["peak_rss_kib"] = double(peak);
    const long phone_rss = phone ? bench::ProcStatusKib(phone, "VmRSS:") : -1;
    state.counters["phone_rss_kib"] = double(phone_rss);
    state.counters["vs_phone"] = phone_rss > 0 ? double(rss) / double(phone_rss) : 0;
}
BENCHMARK(BM_DialcoreIdleMemory)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheDevice().reset();
    return 0;
}
