// Running the device tool from a test, as a user runs it. The test program names the tool in
// its CMake NEEDS (DORVANE_DEVICE_TOOL=dorvane-device-tool), which gives its path.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

#ifndef DORVANE_DEVICE_TOOL
#error "a test that runs the device tool needs NEEDS DORVANE_DEVICE_TOOL=dorvane-device-tool"
#endif

namespace plat::testing {

// The tool on the device in `device` (--device DIR), the arguments one by one without a shell;
// standard error is collected with standard output.
inline ProgramResult RunDeviceTool(const std::string& device, std::vector<std::string> args)
{
    args.insert(args.begin(), {DORVANE_DEVICE_TOOL, "--device", device});
    return RunProgram(args);
}

// The tool with its arguments as typed at a shell (quoted where needed), the device named by
// DORVANE_DEVICE as in a user's shell; standard error is collected with standard output.
inline ProgramResult RunDeviceToolLine(const std::string& device, const std::string& arguments)
{
    return RunCommandLine("DORVANE_DEVICE='" + device + "' '" DORVANE_DEVICE_TOOL "' " + arguments + " 2>&1");
}

// The tool's JSON output (a --json command) read by Python: what `expression` (quoting with
// single quotes) gives for the parsed value `d`, printed; output that is not JSON fails the
// command with Python's error.
inline ProgramResult RunDeviceToolJson(const std::string& device, const std::string& arguments,
                                       const std::string& expression)
{
    return RunCommandLine("DORVANE_DEVICE='" + device + "' '" DORVANE_DEVICE_TOOL "' " + arguments +
                          " | python3 -c \"import json, sys; d = json.load(sys.stdin); print(" + expression +
                          ")\" 2>&1");
}

}  // namespace plat::testing
