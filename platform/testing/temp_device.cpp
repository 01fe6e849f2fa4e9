/*
 * Makes a uniquely named device directory under the system's temporary folder, points both the
 * environment and this process at it, and lays it out. The destructor puts the old environment
 * value back and removes the directory unless DORVANE_KEEP_DEVICE is set.
 */
#include "temp_device.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "plat/device.h"

namespace plat::testing {

TempDevice::TempDevice()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary device");
    // mkdtemp has replaced the X characters in place, so the pattern is now the real path.
    dir_ = pattern;
    if (const char* old = std::getenv("DORVANE_DEVICE")) previous_ = old;
    setenv("DORVANE_DEVICE", dir_.c_str(), 1);
    plat::SetDeviceDir(dir_);
    std::string error;
    if (!plat::EnsureDevice(&error)) throw std::runtime_error("cannot lay out the device: " + error);
}

TempDevice::~TempDevice()
{
    if (previous_.empty())
        unsetenv("DORVANE_DEVICE");
    else
        setenv("DORVANE_DEVICE", previous_.c_str(), 1);
    if (!std::getenv("DORVANE_KEEP_DEVICE")) {
        // With an error code given, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace plat::testing
