// The device's own processes at idle, each watched for a minute (bench::WatchIdle), long enough
// for a timer of ten seconds or slower to show: the device server with no program connected, and
// the phone stand-in with no call while another program has a window. Processor time is held
// against the time of one processor; wake-ups are counted too, every switch of the process's
// threads, voluntary or not (each one costs a sleeping phone's battery). One watch of a minute
// is one run: the benchmarks do not repeat.
//
// The server is found through $DORVANE_DEVICE_SERVER, the phone through $DORVANE_PHONE, else
// both in the build tree.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include <windows.h>

#include "device_programs.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "reference.h"
#include "temp_device.h"

namespace {

// Reports a watch: processor time and wake-ups, per second and per minute.
void ReportIdle(benchmark::State& state, const bench::IdleUse& use)
{
    state.counters["cpu_ms_per_s"] = use.cpu_per_s * 1000.0;
    state.counters["vs_processor"] = use.cpu_per_s;
    state.counters["wakeups_per_s"] = use.wakeups_per_s;
    state.counters["wakeups_per_min"] = use.wakeups_per_s * 60.0;
    state.counters["voluntary_per_min"] = use.voluntary_per_s * 60.0;
    state.counters["involuntary_per_min"] = use.involuntary_per_s * 60.0;
    state.counters["watch_s"] = use.seconds;
}

void BM_ServerIdle(benchmark::State& state)
{
    plat::testing::TempDevice device;
    const std::string program = bench::ServerProgram();
    const pid_t pid = bench::StartProgram(program, {"--device", plat::DeviceDir()});
    if (!pid || !bench::WaitFor([] { return plat::IsServerRunning(); }, 10000)) {
        if (pid) bench::EndedWithin(pid, 0);
        return state.SkipWithError(("the server did not start (" + program + ")").c_str());
    }
    // Let its start-up settle before watching.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bench::IdleUse use;
    for (auto _ : state) {
        use = bench::WatchIdle(pid);
        state.SetIterationTime(use.seconds);
    }
    ReportIdle(state, use);
    plat::StopServer();
    if (!bench::EndedWithin(pid, 5000)) state.SkipWithError("the server did not stop");
}
BENCHMARK(BM_ServerIdle)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// The phone stand-in between calls: it has nothing to do until a request comes or a program
// ends. A window of this process keeps it from ending for want of programs.
void BM_PhoneStandInIdleWakeups(benchmark::State& state)
{
    plat::testing::TempDevice device;
    const std::string program = bench::ServerProgram();
    const pid_t server = bench::StartProgram(program, {"--device", plat::DeviceDir()});
    if (!server || !bench::WaitFor([] { return plat::IsServerRunning(); }, 10000)) {
        if (server) bench::EndedWithin(server, 0);
        return state.SkipWithError(("the server did not start (" + program + ")").c_str());
    }
    bench::IdleUse use;
    std::string error;
    {
        bench::BlankScreen blank;
        int phone = 0;
        if (!plat::phone::EnsurePhoneRunning(&error) || !bench::WaitFor([&] {
                for (const auto& w : plat::ListWindows())
                    if (w.class_name == u"PhoneKeys") phone = w.pid;
                return phone != 0;
            })) {
            error = "the phone did not start: " + error;
        } else {
            // Let its start-up settle before watching.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (auto _ : state) {
                use = bench::WatchIdle(phone);
                state.SetIterationTime(use.seconds);
            }
            plat::phone::StopPhone();
        }
    }
    plat::StopServer();
    bench::EndedWithin(server, 5000);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    ReportIdle(state, use);
}
BENCHMARK(BM_PhoneStandInIdleWakeups)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace
