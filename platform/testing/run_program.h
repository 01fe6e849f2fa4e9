// Running other programs from a test and collecting what they print.
#pragma once

#include <string>
#include <vector>

namespace plat::testing {

struct ProgramResult {
    int code = -1;    // exit code; -1 when the program could not run or did not exit normally
    std::string out;  // what it printed
};

// Runs argv[0] with the arguments, without a shell. Standard error is collected with standard
// output unless `with_stderr` is false.
ProgramResult RunProgram(const std::vector<std::string>& argv, bool with_stderr = true);

// Runs a command line of the test's own making through the shell (redirections, variables).
ProgramResult RunCommandLine(const std::string& command);

}  // namespace plat::testing
