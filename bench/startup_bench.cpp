// Start-up of the suite's programs, each against a frame: Zonefinder from its start to the
// completed first paint of its screen; Dialcore, a hidden server, from its start to being ready
// to screen (its windows made) and on to the first paint of its incoming-call screen for a
// call that rings at that moment.
//
// The programs are found through $DORVANE_ZONEFINDER and $DORVANE_DIALCORE, else in the build
// tree.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "device_programs.h"
#include "pim_device.h"
#include "pim_store.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "reference.h"
#include "temp_device.h"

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

}  // namespace
