// Ending the device's programs before the server stops: one at a time, the newest first, each
// posted WM_CLOSE and WM_QUIT on each of its top-level windows, as a second start ends a running
// copy. A program still there when its time is over is terminated, and then killed.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "device_server.h"

namespace plat::device {

using namespace plat::wire;

namespace {

constexpr uint32_t kWmClose = 0x0010, kWmQuit = 0x0012;
// How long a terminated program is given before it is killed, and a killed one before the
// server gives up on it.
constexpr auto kTermGrace = std::chrono::seconds(2);
constexpr auto kKillGrace = std::chrono::seconds(2);
constexpr uint32_t kLongestLimitMs = 60 * 1000;

std::string CommandName(int32_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

void DeviceServer::BeginEnding(Call& call, uint32_t limit_ms)
{
    if (ending_) {
        // A stop is under way: this one is answered at once, and let go with it.
        Answer<StopRequest>(call, {});
        stop_askers_.push_back(call.fd);
        return;
    }
    Ending e;
    e.fd = call.fd;
    e.seq = call.seq;
    e.pid = call.client.peer_pid;
    e.limit = std::chrono::milliseconds(std::min(limit_ms, kLongestLimitMs));
    ending_ = std::move(e);
    // What the stop ends stays ended.
    programs_.StopRestarting();
    EndNextProgram();
}

void DeviceServer::EndNextProgram()
{
    Ending& e = *ending_;
    e.current = -1;
    // The newest connection with a window that is not the asker's nor asked before.
    const Client* next = nullptr;
    for (const auto& [fd, client] : clients_) {
        if (fd == e.fd || client.peer_pid == e.pid) continue;
        if (std::find(e.asked.begin(), e.asked.end(), fd) != e.asked.end()) continue;
        const bool has_window =
            std::any_of(windows_.begin(), windows_.end(), [&](const auto& entry) { return entry.second.fd == fd; });
        if (has_window && (!next || client.order > next->order)) next = &client;
    }
    if (!next) {
        programs_.EndRunning();
        if (e.fd >= 0 && clients_.count(e.fd)) {
            SendPacket(e.fd, Pack(kStop, e.seq, StopRequest::Reply{e.ended}));
            stop_askers_.push_back(e.fd);
        }
        ending_.reset();
        Stop();
        return;
    }
    e.current = next->fd;
    e.asked.push_back(next->fd);
    e.program = EndedProgram{next->peer_pid, CommandName(next->peer_pid), kEndedItself};
    e.deadline = Clock::now() + e.limit;
    std::vector<uint64_t> tops;
    for (const auto& [hwnd, w] : windows_)
        if (w.fd == next->fd && !w.rec.owner) tops.push_back(hwnd);
    // Owned windows only: the owners' messages reach the same threads.
    if (tops.empty())
        for (const auto& [hwnd, w] : windows_)
            if (w.fd == next->fd) tops.push_back(hwnd);
    for (uint64_t hwnd : tops) PostTo(hwnd, kWmClose, 0, 0);
    for (uint64_t hwnd : tops) PostTo(hwnd, kWmQuit, 0, 0);
}

void DeviceServer::ServiceEnding(Clock::time_point now)
{
    if (!ending_ || ending_->current < 0 || now < ending_->deadline) return;
    Ending& e = *ending_;
    const int32_t pid = e.program.pid;
    switch (e.program.how) {
    case kEndedItself:
        e.program.how = kEndedTerminated;
        e.deadline = now + kTermGrace;
        if (pid > 0 && pid != getpid()) kill(pid, SIGTERM);
        return;
    case kEndedTerminated:
        e.program.how = kEndedKilled;
        e.deadline = now + kKillGrace;
        if (pid > 0 && pid != getpid()) kill(pid, SIGKILL);
        return;
    default:
        // Its connection outlives the process (handed on to a child): the program is let go.
        e.ended.push_back(e.program);
        EndNextProgram();
        return;
    }
}

int DeviceServer::EndingTimeoutMs(Clock::time_point now) const
{
    if (!ending_ || ending_->current < 0) return -1;
    if (ending_->deadline <= now) return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(ending_->deadline - now).count());
}

void DeviceServer::DropFromEnding(int fd)
{
    if (!ending_) return;
    Ending& e = *ending_;
    if (fd == e.fd) e.fd = -1;  // the stop goes on; no one is answered
    if (fd != e.current) return;
    e.ended.push_back(e.program);
    EndNextProgram();
}

void DeviceServer::LetGo()
{
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(socket_path_.c_str());
        listen_fd_ = -1;
    }
    if (lock_fd_ >= 0) {
        close(lock_fd_);
        lock_fd_ = -1;
    }
    for (int fd : stop_askers_) {
        auto it = clients_.find(fd);
        if (it == clients_.end()) continue;
        close(fd);
        clients_.erase(it);
    }
    stop_askers_.clear();
}

}  // namespace plat::device
