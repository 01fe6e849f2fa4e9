// Waiting for the screen to settle: the server asks every process whether it has anything to
// repaint, a message to handle or an animation timer about to fire, and answers the waiters
// once two rounds in a row found none, with no request changing anything on the device in
// either round. Events reach a process in the order the server sent them, so an invalidation
// sent before a query is seen by the process before it answers.
#include <algorithm>

#include "device_server.h"

namespace plat::device {

using namespace plat::wire;

namespace {

// Pause after a round that found the screen busy, and between the two settled rounds (so that
// what one process handed straight to another, outside the server, has arrived).
constexpr auto kBusyPause = std::chrono::milliseconds(20);
constexpr auto kConfirmPause = std::chrono::milliseconds(5);
constexpr int kRoundsToSettle = 2;
constexpr uint32_t kLongestWaitMs = 10 * 60 * 1000;

}  // namespace

void DeviceServer::BeginSettleWait(Call& call, uint32_t timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::min(timeout_ms, kLongestWaitMs));
    settle_waits_.push_back(SettleWait{call.fd, call.seq, call.client.pid, deadline});
    if (!settle_round_.token && !next_settle_round_) {
        settled_rounds_ = 0;
        StartSettleRound();
    }
}

void DeviceServer::TakeSettledAnswer(Call& call, uint32_t token, bool settled)
{
    SettleRound& r = settle_round_;
    auto it = std::find(r.awaiting.begin(), r.awaiting.end(), call.fd);
    if (!r.token || token != r.token || it == r.awaiting.end()) return;
    r.awaiting.erase(it);
    if (!settled) r.busy.push_back(call.client.pid);
    if (r.awaiting.empty()) FinishSettleRound();
}

void DeviceServer::StartSettleRound()
{
    next_settle_round_.reset();
    if (settle_waits_.empty()) return;
    SettleRound& r = settle_round_;
    r = SettleRound{};
    r.token = next_settle_token_++;
    if (!next_settle_token_) next_settle_token_ = 1;
    r.activity = activity_;
    for (const auto& [fd, client] : clients_) {
        // A waiter's process is not asked: it cannot paint while it waits.
        const bool waiter = std::any_of(settle_waits_.begin(), settle_waits_.end(), [&](const SettleWait& w) {
            return w.fd == fd || (w.pid > 0 && w.pid == client.pid);
        });
        // Only processes' connections read events; a bare request socket is not asked.
        if (!waiter && client.introduced) r.awaiting.push_back(fd);
    }
    const std::vector<int> asked = r.awaiting;
    for (int fd : asked) Notify(fd, SettledQueryEvent{r.token});
    if (r.awaiting.empty()) FinishSettleRound();
}

void DeviceServer::FinishSettleRound()
{
    SettleRound& r = settle_round_;
    const bool settled = r.busy.empty() && r.activity == activity_;
    r.token = 0;
    last_busy_ = r.busy;
    if (!settled) {
        settled_rounds_ = 0;
        next_settle_round_ = Clock::now() + kBusyPause;
        return;
    }
    if (++settled_rounds_ < kRoundsToSettle) {
        next_settle_round_ = Clock::now() + kConfirmPause;
        return;
    }
    settled_rounds_ = 0;
    std::vector<SettleWait> waits;
    waits.swap(settle_waits_);
    for (const SettleWait& w : waits)
        if (clients_.count(w.fd)) SendPacket(w.fd, Pack(kWaitSettled, w.seq, WaitSettledRequest::Reply{true, {}}));
}

void DeviceServer::ServiceSettle(Clock::time_point now)
{
    for (auto it = settle_waits_.begin(); it != settle_waits_.end();) {
        if (now < it->deadline) {
            ++it;
            continue;
        }
        // Those still silent in the round that is out count as busy too.
        std::vector<int32_t> busy = last_busy_;
        for (int fd : settle_round_.awaiting)
            if (clients_.count(fd)) busy.push_back(clients_[fd].pid);
        std::sort(busy.begin(), busy.end());
        busy.erase(std::unique(busy.begin(), busy.end()), busy.end());
        SendPacket(it->fd, Pack(kWaitSettled, it->seq, WaitSettledRequest::Reply{false, busy}));
        it = settle_waits_.erase(it);
    }
    if (settle_waits_.empty()) {
        settle_round_ = SettleRound{};
        next_settle_round_.reset();
        settled_rounds_ = 0;
        return;
    }
    if (next_settle_round_ && now >= *next_settle_round_ && !settle_round_.token) StartSettleRound();
}

int DeviceServer::SettleTimeoutMs(Clock::time_point now) const
{
    if (settle_waits_.empty()) return -1;
    Clock::time_point next = settle_waits_.front().deadline;
    for (const SettleWait& w : settle_waits_) next = std::min(next, w.deadline);
    if (next_settle_round_) next = std::min(next, *next_settle_round_);
    if (next <= now) return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

void DeviceServer::DropFromSettle(int fd)
{
    settle_waits_.erase(
        std::remove_if(settle_waits_.begin(), settle_waits_.end(), [&](const SettleWait& w) { return w.fd == fd; }),
        settle_waits_.end());
    SettleRound& r = settle_round_;
    auto it = std::find(r.awaiting.begin(), r.awaiting.end(), fd);
    if (!r.token || it == r.awaiting.end()) return;
    // A process that went away has nothing left to paint.
    r.awaiting.erase(it);
    if (r.awaiting.empty()) FinishSettleRound();
}

}  // namespace plat::device
