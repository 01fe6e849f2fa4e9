// The device server at idle: its own process on a device with no program connected, watched
// for a few seconds. Its processor time is held against the time of one processor; its
// wake-ups are counted too (each one costs a sleeping phone's battery).
//
// The server is found through $DORVANE_DEVICE_SERVER, else in the build tree.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "device_programs.h"
#include "plat/server.h"
#include "reference.h"
#include "temp_device.h"

namespace {

constexpr double kWatchSeconds = 3.0;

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

}  // namespace
