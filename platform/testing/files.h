// Reading the files a test's programs leave behind.
#pragma once

#include <string>

namespace plat::testing {

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Something exists at the path.
bool FileExists(const std::string& path);

}  // namespace plat::testing
