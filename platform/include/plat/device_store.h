// Platform-internal: the one open store of the current device in this process (a database
// file of the device directory), opened on first use and again after plat::SetDeviceDir.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "../winerror.h"
#include "device.h"

namespace plat {

template <typename Store>
class DeviceStore {
public:
    // Opens the store at a host path; null with *hr set when it cannot.
    using Opener = std::shared_ptr<Store> (*)(const std::string& path, HRESULT* hr);
    DeviceStore(const char* file, Opener open) : file_(file), open_(open) {}

    std::shared_ptr<Store> Get(HRESULT* hr)
    {
        std::lock_guard<std::mutex> lock(mu_);
        unsigned g = plat::DeviceGeneration();
        if (!current_ || g != generation_) {
            current_.reset();
            if (!plat::EnsureDevice()) {
                if (hr) *hr = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
                return nullptr;
            }
            HRESULT h = S_OK;
            current_ = open_(plat::DeviceDir() + "/" + file_, &h);
            if (!current_) {
                if (hr) *hr = h;
                return nullptr;
            }
            generation_ = g;
        }
        if (hr) *hr = S_OK;
        return current_;
    }

private:
    std::mutex mu_;
    std::string file_;
    Opener open_;
    std::shared_ptr<Store> current_;
    unsigned generation_ = ~0u;
};

}  // namespace plat
