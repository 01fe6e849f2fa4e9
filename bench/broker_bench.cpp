// Notification latency across processes: from RegSetValueExW in this process to the dispatch
// of the registered message in another process's window. The other process is this program
// again ("--child"): on each notification it takes the time and writes it back. The 99th
// percentile is held against a frame, within which a change must reach another program.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <regext.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_peer.h"
#include "plat/server.h"
#include "reference.h"
#include "temp_device.h"

namespace {

void BM_RegistryNoticeAcrossProcesses(benchmark::State& state)
{
    plat::testing::TempDevice device;
    std::string error;
    if (!plat::StartInProcessServer(&error)) return state.SkipWithError(error.c_str());
    std::vector<double> ms;
    {
        bench_peer::PongListener listener;
        bench_peer::Child child;
        if (!bench_peer::Start("broker_bench", &child)) {
            bench_peer::Stop(&child);
            plat::StopInProcessServer();
            return state.SkipWithError("the child process did not start");
        }
        uint64_t round = 0;
        for (auto _ : state) {
            ++round;
            listener.Arm();
            DWORD v = DWORD(round);
            const int64_t t0 = bench_peer::NowNanos();
            RegSetValueExW(listener.key(), u"Ping", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
            bench_peer::Stamp s;
            if (!listener.Wait(round, &s)) {
                state.SkipWithError("no answer from the other process");
                break;
            }
            ms.push_back(double(s.nanos - t0) / 1e6);
        }
        bench_peer::Stop(&child);
    }
    plat::StopInProcessServer();
    if (!ms.empty()) bench::ReportLatencies(state, ms);
}
BENCHMARK(BM_RegistryNoticeAcrossProcesses)->UseRealTime()->Iterations(500);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--child") == 0)
        return bench_peer::RunEchoChild(HKEY_CURRENT_USER, u"Bench", u"Ping");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
