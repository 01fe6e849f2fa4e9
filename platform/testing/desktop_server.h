// A device server with its desktop window, for tests: SDL's dummy video driver (no display
// needed), served on a thread of the test's process for the current device. The test feeds the
// window's input with SDL_PushEvent, as the window receives it from the display.
#pragma once

#include <stdlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop_window.h"
#include "plat/device.h"
#include "plat/server.h"

namespace plat::testing {

class DesktopServer {
public:
    DesktopServer()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        plat::EnsureDevice(&error_);
        // Opened on the thread that serves, as the server program does on its one thread.
        thread_ = std::thread([this] {
            plat::device::ServerOptions options;
            options.device_dir = plat::DeviceDir();
            options.desktop = plat::device::OpenDesktopWindow;
            std::string error;
            const bool opened = server_->Open(options, &error);
            {
                std::lock_guard<std::mutex> lock(m_);
                opened_ = opened;
                error_ = error;
                done_ = true;
            }
            cv_.notify_all();
            if (opened) server_->Run();
            // The window goes on the thread that made it (SDL keeps per-thread state).
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [this] { return released_; });
            server_.reset();
        });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return done_; });
    }
    ~DesktopServer()
    {
        plat::StopInProcessServer();  // drops this process's connection and windows
        server_->Stop();
        {
            std::lock_guard<std::mutex> lock(m_);
            released_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    DesktopServer(const DesktopServer&) = delete;
    DesktopServer& operator=(const DesktopServer&) = delete;

    // Open and showing its window.
    bool ok() const
    {
        plat::ScreenInfo info;
        return opened_ && plat::GetScreenInfo(&info) && info.desktop;
    }
    const std::string& error() const { return error_; }
    plat::device::DeviceServer& server() { return *server_; }

private:
    std::unique_ptr<plat::device::DeviceServer> server_ = std::make_unique<plat::device::DeviceServer>();
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    bool released_ = false;
    bool opened_ = false;
    std::string error_;
};

}  // namespace plat::testing
