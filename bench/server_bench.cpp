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
        const double cpu0 = bench::ProcessCpuSeconds(pid);
        const long woken0 = bench::ProcessWakeUps(pid);
        const auto start = bench::Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kWatchSeconds));
        const double seconds = bench::NanosSince(start) / 1e9;
        cpu = (bench::ProcessCpuSeconds(pid) - cpu0) / seconds;
        wakeups = double(bench::ProcessWakeUps(pid) - woken0) / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_ms_per_s"] = cpu * 1000.0;
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["vs_processor"] = cpu;
    plat::StopServer();
    if (!bench::EndedWithin(pid, 5000)) state.SkipWithError("the server did not stop");
}
BENCHMARK(BM_ServerIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
