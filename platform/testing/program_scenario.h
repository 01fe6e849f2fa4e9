// Scenario tests that run programs on a simulated phone: waiting on conditions and on programs,
// starting them, and reading the screen once it has settled.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "wait.h"

namespace plat::testing {

// Puts the current device in UTC with its clock at hour:minute:second of a fixed day (by
// default 15 January 2026, a winter day in the north and a summer day in the south), so that
// what depends on the date and the season is the same on every run; false when a setting could
// not be stored.
bool SetUtcClock(int hour, int minute, int second, int year = 2026, int month = 1, int day = 15);

// Starts a program without arguments, with this process's environment; 0 when it could not start.
pid_t SpawnProgram(const std::string& path);
// The same with arguments, and `extraEnvironment` ("NAME=value") added to this process's; the
// program's standard error goes to `stderrPath` when one is given.
pid_t SpawnProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnvironment = {}, const std::string& stderrPath = "");

// Ends a program started with SpawnProgram: WM_QUIT is posted to its window of the class, again
// every half second until the program has ended (a request that found no window in passing is
// not the end). Its exit code; -1 when it did not exit normally or had to be killed after the
// time-out.
int QuitProgram(pid_t pid, const char16_t* className, int timeoutMs = kWaitLimitMs);

// Every shown window's thread is input-idle (see WaitIdle); false when one is not within the
// limit.
bool ShownWindowsIdle(int timeoutMs = kWaitLimitMs);

// A device program named `name` in `programsDir` (made when missing) that writes its first
// argument to `logPath` and ends: a stand-in whose start a test can see. False when it could not
// be written.
bool InstallArgumentRecorder(const std::string& programsDir, const std::string& name, const std::string& logPath);

// The top-left w x h of the screen as RGB bytes, row by row.
std::vector<uint8_t> CaptureScreen(int w, int h);

// The whole screen as RGB once five looks, `intervalMs` apart, agree, each taken when every
// shown window's program is input-idle, so that a program that stalls in the middle of an
// animation is waited for. Pixels inside `blank` (a running clock, say) are zeroed before
// comparing. The screen's size goes to *width, *height.
std::vector<uint8_t> SettledScreen(int intervalMs, const RECT* blank, int* width, int* height);
// The settled screen (looks 300 ms apart) compared with a golden image (golden.h).
::testing::AssertionResult SettledScreenMatches(const std::string& golden);

}  // namespace plat::testing
