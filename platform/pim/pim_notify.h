// Delivers the contacts store's change log to one window as PIM_ITEM_* messages. Every writer
// (in any process) appends to the log in pim.vol and then touches run/pim.notify; each
// listener watches that file with inotify and posts the entries after the last one it saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "windef.h"

namespace plat::pim {

class Listener {
public:
    // flags: PIMFOLDERNOTIFICATION_* bits. Changes committed after this call are reported.
    static std::unique_ptr<Listener> Start(const std::string& db_path, HWND hwnd, DWORD flags, HRESULT* hr);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    HWND hwnd() const { return hwnd_; }
    DWORD flags() const { return flags_; }

private:
    Listener() = default;
    void Run();
    void Deliver();

    std::string db_path_;
    std::string notify_path_;
    HWND hwnd_ = nullptr;
    DWORD flags_ = 0;
    int64_t last_ = 0;
    int inotify_fd_ = -1;
    int stop_fd_ = -1;
    std::thread thread_;
    std::shared_ptr<class Store> store_;
};

}  // namespace plat::pim
