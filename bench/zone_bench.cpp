// The area-code table: loading the whole shipped table (against reading it), and matching one
// caller's number (against a frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ZoneTable.h"
#include "reference.h"

namespace {

std::string ShippedCsv()
{
    std::string root = __FILE__;  // .../bench/zone_bench.cpp
    root = root.substr(0, root.rfind("/bench/"));
    if (const char* dir = std::getenv("DORVANE_SOURCE_DIR"); dir && *dir) root = dir;
    std::ifstream in(root + "/services/data/zonefinders.csv", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Load(benchmark::State& state)
{
    std::string csv = ShippedCsv();
    if (csv.empty()) {
        state.SkipWithError("services/data/zonefinders.csv not found");
        return;
    }
    const double ns = bench::TimedLoop(state, [&] {
        CZoneTable table;
        benchmark::DoNotOptimize(table.LoadFromBuffer(csv.data(), (DWORD)csv.size()));
        benchmark::DoNotOptimize(table.CountryCount());
    });
    bench::VsFileRead(state, std::vector<uint8_t>(csv.begin(), csv.end()), ns);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(csv.size()));
}
BENCHMARK(Load);

void MatchNumber(benchmark::State& state)
{
    std::string csv = ShippedCsv();
    CZoneTable table;
    if (!table.LoadFromBuffer(csv.data(), (DWORD)csv.size()) || table.CountryCount() == 0) {
        state.SkipWithError("services/data/zonefinders.csv not found");
        return;
    }
    table.SetHomeNumber(u"+1 201 555 0100");
    // A caller from Wellington dialled with the NANP exit prefix: the country list is walked
    // almost to its end.
    const WCHAR* number = u"0116441234567";
    bench::VsFrame(state, bench::TimedLoop(state, [&] {
                       int code = 0, kind = 0;
                       benchmark::DoNotOptimize(table.MatchNumber(number, &code, &kind));
                       benchmark::DoNotOptimize(code);
                   }));
}
BENCHMARK(MatchNumber);

}  // namespace
