// A fresh device directory for one test, removed afterwards.
#pragma once

#include <string>

namespace plat::testing {

class TempDevice {
public:
    TempDevice();
    ~TempDevice();
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;

    const std::string& dir() const { return dir_; }
    // Host path of a file under the device's fs/ folder ("windows/x.dat").
    std::string fs(const std::string& rel) const { return dir_ + "/fs/" + rel; }

private:
    std::string dir_;
    std::string previous_;
};

}  // namespace plat::testing
