// The device's own processes at idle, watched for a few seconds: the device server with no
// program connected, and the phone stand-in with no call while another program has a window.
// Processor time is held against the time of one processor; wake-ups are counted too (each
// one costs a sleeping phone's battery).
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

constexpr double kWatchSeconds = 3.0;
constexpr double kPhoneWatchSeconds = 8.0;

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
    plat::StopServer();
    if (!bench::EndedWithin(pid, 5000)) state.SkipWithError("the server did not stop");
}
BENCHMARK(BM_ServerIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
    double cpu = 0, wakeups = 0;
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
                const bench::IdleUse use = bench::WatchIdle(phone, kPhoneWatchSeconds);
                cpu = use.cpu_per_s;
                wakeups = use.wakeups_per_s;
                state.SetIterationTime(use.seconds);
            }
            plat::phone::StopPhone();
        }
    }
    plat::StopServer();
    bench::EndedWithin(server, 5000);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    state.counters["wakeups_per_min"] = wakeups * 60.0;
    state.counters["cpu_ms_per_s"] = cpu * 1000.0;
}
BENCHMARK(BM_PhoneStandInIdleWakeups)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
