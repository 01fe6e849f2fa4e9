// Looking up the device's windows in tests, through the server's window directory (every
// program's windows, front first).
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

#include "plat/server.h"

namespace plat::testing {

// The front-most window of the class, shown or hidden.
std::optional<plat::WindowInfo> FindWindowInfo(const char16_t* className);
// That window is shown.
bool Shown(const char16_t* className);
// That window is shown and the front-most of all (z 0).
bool InFront(const char16_t* className);
// The front-most shown window (hidden windows may be above it).
std::optional<plat::WindowInfo> FrontWindow();
// The front-most shown window is of the class.
bool FrontShown(const char16_t* className);
// The shown windows of the class that `pid` owns, front first.
std::vector<plat::WindowInfo> ShownWindowsOf(pid_t pid, const char16_t* className);

}  // namespace plat::testing
