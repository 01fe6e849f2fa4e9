// Screen fixtures for the benchmarks: a temporary device at QVGA or VGA with the device server in
// this process, started once per benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "plat/device.h"
#include "plat/server.h"
#include "temp_device.h"

namespace bench_screen {

// Gives `device` a VGA screen when `vga` is set, QVGA otherwise, makes it the current device and
// starts the server on it.
inline bool StartServer(const plat::testing::TempDevice& device, int64_t vga, std::string* error)
{
    plat::SetDeviceSetting("screen", vga ? "vga" : "qvga");
    plat::SetDeviceDir(device.dir());
    return plat::StartInProcessServer(error);
}

// Starts a fixture for the benchmark's first argument (0 QVGA, 1 VGA) through its
// Start(vga, &error); false, with the benchmark skipped and the reason given, when it cannot.
template <class Screen>
bool StartOrSkip(Screen& screen, benchmark::State& state)
{
    std::string error;
    if (screen.Start(state.range(0), &error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

}  // namespace bench_screen
