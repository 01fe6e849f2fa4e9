// Weak fallbacks for the device directory calls, used only while no kernel library provides
// them. Any strong definition linked into the program replaces these.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "plat/device.h"

namespace plat {
namespace {

std::mutex& DirMutex()
{
    // Built on the first call, so static initializers in other files can already use it.
    static std::mutex m;
    return m;
}

std::string& DirValue()
{
    static std::string dir;
    return dir;
}

unsigned& GenerationValue()
{
    static unsigned g = 1;
    return g;
}

}  // namespace

__attribute__((weak)) const std::string& DeviceDir()
{
    std::lock_guard<std::mutex> lock(DirMutex());
    // The environment is read only while the stored value is empty, so SetDeviceDir("") brings
    // that lookup back on the next call.
    if (DirValue().empty()) {
        const char* env = std::getenv("DORVANE_DEVICE");
        DirValue() = env && *env ? env : "device";
    }
    return DirValue();
}

__attribute__((weak)) void SetDeviceDir(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(DirMutex());
    DirValue() = dir;
    // Moves on even when dir equals the old value; the lazy fill in DeviceDir leaves it alone.
    ++GenerationValue();
}

__attribute__((weak)) unsigned DeviceGeneration()
{
    std::lock_guard<std::mutex> lock(DirMutex());
    return GenerationValue();
}

__attribute__((weak)) bool EnsureDevice(std::string* error)
{
    const std::string dir = DeviceDir();
    // Parent first, since mkdir makes one level only; a directory left by an earlier call passes
    // as EEXIST.
    for (const std::string& d : {dir, dir + "/fs", dir + "/run"}) {
        if (mkdir(d.c_str(), 0755) != 0 && errno != EEXIST) {
            if (error) *error = "cannot create " + d;
            return false;
        }
    }
    std::ifstream version(dir + "/format");
    // Written only when it cannot be opened for reading, so an existing format file keeps its
    // contents.
    if (!version) std::ofstream(dir + "/format") << "1\n";
    return true;
}

}  // namespace plat
