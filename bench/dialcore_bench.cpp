// Dialcore across processes: an incoming call from the phone's "Status" change to the
// incoming-call screen's completed first paint on the framebuffer, with the machine as it is
// and with every processor kept busy; the same call the real way, through the phone program,
// from the network's call to the paint; and Dialcore's memory while it waits for calls. The
// latencies' 99th percentile is held against a frame, the memory against the phone program's.
//
// Dialcore is found through $DORVANE_DIALCORE, else in the build tree (../Dialcore/Dialcore);
// the phone program as the platform finds it.
#include <benchmark/benchmark.h>

#include <cstdlib>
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
#include "reference.h"
#include "temp_device.h"

namespace {

// The caller of every call: a sample contact, found by the mobile number the phone receives.
const WCHAR kNumber[] = u"+1 (617) 555-0155";
const WCHAR kName[] = u"Ava Brown";

bool InCallShown() { return bench::HasWindow(u"ClassCheekGuard", true); }

// One device with the sample contacts, the sounds and Dialcore running on it, shared by the
// benchmarks of this program.
class DialcoreDevice {
public:
    DialcoreDevice()
    {
        std::string error;
        if (!plat::StartInProcessServer(&error) || !plat::pim::SeedSampleContacts(&error) ||
            !plat::InstallSoundDefaults(&error)) {
            error_ = error;
            return;
        }
        if (auto store = plat::pim::Store::Current()) oid_ = store->MatchNumber(kNumber, nullptr);
        if (!oid_) {
            error_ = "the sample caller is no contact";
            return;
        }
        blank_ = std::make_unique<bench::BlankScreen>();
        pid_ = bench::StartProgram(bench::DialcoreProgram());
        if (!pid_ || !bench::WaitFor([] { return bench::HasWindow(u"ClassCheekGuard"); })) {
            error_ = "Dialcore did not start (" + bench::DialcoreProgram() + ")";
            return;
        }
        ok_ = true;
    }
    // Ends Dialcore through its quit command and stops the server, before the window system's
    // own globals go at exit.
    void Close()
    {
        if (pid_) {
            if (HWND main = FindWindowW(u"ClassDialcore", nullptr)) PostMessageW(main, WM_COMMAND, 32771, 0);
            bench::EndedWithin(pid_, 10000);
            pid_ = 0;
        }
        if (phone_) plat::phone::StopPhone();
        blank_.reset();
        plat::StopInProcessServer();
        ok_ = false;
    }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    uint32_t oid() const { return oid_; }
    void Blank() { blank_->Show(); }
    // Starts the phone program on the device (once).
    bool StartPhone(std::string* error)
    {
        if (!phone_) phone_ = plat::phone::EnsurePhoneRunning(error);
        return phone_;
    }

private:
    plat::testing::TempDevice device_;
    std::unique_ptr<bench::BlankScreen> blank_;
    pid_t pid_ = 0;
    uint32_t oid_ = 0;
    bool ok_ = false;
    bool phone_ = false;
    std::string error_;
};

DialcoreDevice*& TheDevice()
{
    static DialcoreDevice* device = nullptr;
    return device;
}

DialcoreDevice& SharedDevice()
{
    DialcoreDevice*& device = TheDevice();
    if (!device) device = new DialcoreDevice();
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

// From the "Status" change to the completed first paint, with the machine as it is (0) or
// with a processor-bound process on every processor (1).
void BM_StatusToFirstPaint(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice();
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
    // Dialcore's own processor time for a call and its end.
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

// The real call path: the network's call handed to the phone program, which matches the
// contact, writes the call's values and rings; Dialcore screens the call and shows its screen.
// From the call to the completed first paint.
void BM_CallThroughThePhone(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice();
    if (!device.ok()) return state.SkipWithError(device.error().c_str());
    std::string error, answer;
    if (!device.StartPhone(&error)) return state.SkipWithError(error.c_str());
    const std::vector<std::string> call{"incoming", "+1 (617) 555-0155", "-", "-", "-", "-"};
    auto hang_up = [&] {
        plat::phone::PhoneRequest({"end"}, &answer);
        if (!bench::WaitFor([] { return !InCallShown(); })) return false;
        device.Blank();
        return !bench::ScreenPainted();
    };
    // The phone program's own window comes up too: Dialcore's screen is told by its colours,
    // taken from a first call.
    if (!plat::phone::PhoneRequest(call, &answer)) return state.SkipWithError(answer.c_str());
    std::vector<uint32_t> shown;
    if (!bench::WaitFor([&] {
            if (!InCallShown() || !bench::ScreenPainted()) return false;
            shown = bench::ProbeColours();
            Sleep(300);
            return bench::ProbeColours() == shown;
        }))
        return state.SkipWithError("the incoming-call screen did not settle");
    if (!hang_up()) return state.SkipWithError("the call did not end");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        if (!plat::phone::PhoneRequest(call, &answer)) return state.SkipWithError(answer.c_str());
        if (!bench::WaitFor([&] { return bench::ProbeColours() == shown; }))
            return state.SkipWithError("the screen was not painted");
        const double ms = bench::NanosSince(start) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (!hang_up()) return state.SkipWithError("the call did not end");
    }
    bench::ReportLatencies(state, samples);
}
BENCHMARK(BM_CallThroughThePhone)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Dialcore's memory while it waits for calls, next to the phone program's.
void BM_DialcoreIdleMemory(benchmark::State& state)
{
    DialcoreDevice& device = SharedDevice();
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
    if (DialcoreDevice* device = TheDevice()) {
        device->Close();
        delete device;
        TheDevice() = nullptr;
    }
    return 0;
}
