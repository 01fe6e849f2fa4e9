#include "device_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "plat/device.h"
#include "plat/state.h"
#include "plat/time.h"
#include "region.h"
#include "winuser.h"

namespace plat::wire {

std::string SocketPath(const std::string& device_dir) { return device_dir + "/run/server.sock"; }
std::string FramebufferPath(const std::string& device_dir) { return device_dir + "/run/framebuffer"; }

}  // namespace plat::wire

namespace plat::device {

using namespace plat::wire;

namespace {

using Clock = std::chrono::steady_clock;

LPARAM PenLParam(int x, int y) { return LPARAM(DWORD(uint16_t(int16_t(x)) | (uint32_t(uint16_t(int16_t(y))) << 16))); }

bool IsPhoneKey(uint32_t vk) { return vk == VK_F3 || vk == VK_F4; }

}  // namespace

DeviceServer::DeviceServer() = default;

DeviceServer::~DeviceServer()
{
    for (auto& [fd, c] : clients_) close(fd);
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(socket_path_.c_str());
    }
    presenter_.reset();
    if (fb_map_) munmap(fb_map_, fb_size_);
    for (int fd : wake_pipe_)
        if (fd >= 0) close(fd);
    if (watch_fd_ >= 0) close(watch_fd_);
    if (lock_fd_ >= 0) close(lock_fd_);
}

bool DeviceServer::Open(const ServerOptions& options, std::string* error)
{
    options_ = options;
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    std::string run = options.device_dir + "/run";
    // The device is its owner's alone: nobody else may hold the lock or reach the socket.
    mkdir(options.device_dir.c_str(), 0700);
    mkdir(run.c_str(), 0700);

    lock_fd_ = open((run + "/server.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) return fail("cannot open " + run + "/server.lock: " + strerror(errno));
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) return fail("a device server already runs for " + options.device_dir);

    // Screen configuration from the device settings.
    std::string screen = plat::GetDeviceSetting("screen", "qvga");
    int w = 240, h = 320;
    if (screen == "vga") {
        w = 480;
        h = 640;
    }
    if (plat::GetDeviceSetting("orientation", "portrait") == "landscape") std::swap(w, h);
    int depth = std::atoi(plat::GetDeviceSetting("depth", "16").c_str());
    if (depth != 16 && depth != 24 && depth != 32) depth = 16;
    fb_ = FramebufferHeader{};
    fb_.magic = kFramebufferMagic;
    fb_.width = uint32_t(w);
    fb_.height = uint32_t(h);
    fb_.bpp = uint32_t(depth);
    fb_.stride = uint32_t(((w * depth / 8) + 3) & ~3);
    fb_size_ = sizeof(FramebufferHeader) + size_t(fb_.stride) * fb_.height;
    std::string fb_path = FramebufferPath(options.device_dir);
    std::string tmp = fb_path + ".new";
    int fbfd = open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fbfd < 0) return fail("cannot create the framebuffer: " + std::string(strerror(errno)));
    if (ftruncate(fbfd, off_t(fb_size_)) != 0) {
        close(fbfd);
        return fail("cannot size the framebuffer: " + std::string(strerror(errno)));
    }
    void* map = mmap(nullptr, fb_size_, PROT_READ | PROT_WRITE, MAP_SHARED, fbfd, 0);
    close(fbfd);
    if (map == MAP_FAILED) return fail("cannot map the framebuffer");
    fb_map_ = static_cast<uint8_t*>(map);
    std::memcpy(fb_map_, &fb_, sizeof fb_);
    if (rename(tmp.c_str(), fb_path.c_str()) != 0) return fail("cannot place the framebuffer");

    socket_path_ = SocketPath(options.device_dir);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof(addr.sun_path))
        return fail("device path too long for its socket: " + socket_path_);
    std::strcpy(addr.sun_path, socket_path_.c_str());
    unlink(socket_path_.c_str());  // we hold the lock: any socket file left is stale
    listen_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return fail("cannot create the server socket");
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0)
        return fail("cannot listen on " + socket_path_ + ": " + strerror(errno));
    chmod(socket_path_.c_str(), 0600);
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("cannot create the wake pipe");
    // Changes of the settings file and the end of the device directory, without looking.
    watch_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch_fd_ >= 0 &&
        inotify_add_watch(watch_fd_, options.device_dir.c_str(), IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        close(watch_fd_);
        watch_fd_ = -1;
    }

    if (options.desktop) presenter_ = options.desktop(fb_, fb_map_ + sizeof(FramebufferHeader), wake_pipe_[1]);
    // The window's first frame shows the framebuffer as it is.
    present_due_ = true;
    reshow_all_ = true;
    shown_.assign(size_t(fb_.stride) * fb_.height, 0);
    return true;
}

void DeviceServer::Stop()
{
    stop_ = true;
    if (wake_pipe_[1] >= 0) {
        char c = 1;
        ssize_t r = write(wake_pipe_[1], &c, 1);
        (void)r;
    }
}

void DeviceServer::Run()
{
    auto idle_since = Clock::now();
    if (options_.publish_clock) ClockTick();
    if (options_.start_programs) programs_.StartAll();
    while (!stop_) {
        std::vector<pollfd> fds;
        fds.push_back({listen_fd_, POLLIN, 0});
        fds.push_back({wake_pipe_[0], POLLIN, 0});
        fds.push_back({watch_fd_, POLLIN, 0});
        fds.push_back({presenter_ ? presenter_->Fd() : -1, POLLIN, 0});  // -1: nothing to wait on
        programs_.AddPollFds(&fds);
        const size_t first_client = fds.size();
        for (auto& [fd, c] : clients_) fds.push_back({fd, POLLIN, 0});
        int ready = poll(fds.data(), fds.size(), TimeoutMs(Clock::now(), idle_since));
        if (ready == 0) ++timer_wakes_;
        if (stop_) break;
        if (fds[1].revents) {
            char buf[64];
            while (read(wake_pipe_[0], buf, sizeof buf) > 0) {}
        }
        if (fds[2].revents && !ReadWatch()) break;
        if (fds[0].revents & POLLIN) Accept();
        for (size_t i = first_client; i < fds.size(); ++i)
            if (fds[i].revents) ReadClient(fds[i].fd);
        ServiceDrawnOver();

        auto now = Clock::now();
        if (presenter_ && !ServicePresenter(now)) break;
        ServiceSettle(now);
        ServiceEnding(now);
        if (options_.publish_clock) ClockTick();
        programs_.Service(now);
        if (options_.idle_exit_seconds > 0) {
            if (OthersConnected()) {
                idle_since = now;
            } else if (now - idle_since > std::chrono::seconds(options_.idle_exit_seconds)) {
                // Its start-up programs end with it: alone, they would start a server of their own.
                programs_.StopRestarting();
                programs_.EndRunning();
                break;
            }
        }
        // A device whose directory was removed has no further use for its server.
        struct stat st;
        if (stat(options_.device_dir.c_str(), &st) != 0) break;
    }
    // A stopped server takes no more connections and lets another take the device (a server
    // inside a process lives on until it is deleted).
    LetGo();
}

// Whether a process other than the server's own start-up programs is connected: those stay
// connected for as long as they run, so that a server started on demand would never be idle.
bool DeviceServer::OthersConnected() const
{
    for (const auto& [fd, c] : clients_)
        if (!programs_.Runs(c.peer_pid)) return true;
    return false;
}

// The server sleeps until something asks for it: a process, a start-up program ending, the
// device's settings changing, the desktop window's events or a frame it owes, the next minute of the device's
// clock, a start-up program's delayed start, the idle limit.
int DeviceServer::TimeoutMs(Clock::time_point now, Clock::time_point idle_since) const
{
    int timeout = -1;
    auto take = [&](int64_t ms) {
        if (ms < 0) return;
        if (timeout < 0 || ms < timeout) timeout = int(std::min<int64_t>(ms, INT32_MAX));
    };
    take(PresenterTimeoutMs(now));
    if (options_.publish_clock) take(MsToNextMinute());
    take(programs_.TimeoutMs(now));
    take(SettleTimeoutMs(now));
    take(EndingTimeoutMs(now));
    if (options_.idle_exit_seconds > 0 && !OthersConnected()) {
        auto end = idle_since + std::chrono::seconds(options_.idle_exit_seconds);
        take(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(end - now).count() + 1));
    }
    return timeout;
}

namespace {

constexpr auto kFrameTime = std::chrono::milliseconds(16);
constexpr auto kFlashTime = std::chrono::milliseconds(150);

Rect Union(const Rect& a, const Rect& b) { return Bounds(std::vector<Rect>{a, b}); }

}  // namespace

// Routes the window's input; false when the window was closed.
bool DeviceServer::TakeWindowInput()
{
    PresenterInput in;
    presenter_->TakeInput(&in);
    for (const auto& item : in.items) {
        if (item.kind == PresenterInput::Item::kPen) RoutePen(item.a, item.b, item.c);
        if (item.kind == PresenterInput::Item::kKey) RouteKey(uint32_t(item.a), item.b != 0, false);
        if (item.kind == PresenterInput::Item::kText) RouteText(item.text);
    }
    if (in.exposed) present_due_ = true;
    if (in.lost) {
        present_due_ = true;
        reshow_all_ = true;
    }
    return !in.quit;
}

bool DeviceServer::ServicePresenter(Clock::time_point now)
{
    if (!TakeWindowInput()) return false;
    if (flash_until_ && now >= *flash_until_) flash_until_.reset();
    const bool flash = flash_until_.has_value();
    if (flash != flash_shown_) present_due_ = true;
    const Rect held = HeldDrawing();
    const bool owed = present_due_ || !Empty(damage_) || !Empty(held);
    window_at_rest_ = !owed && !flash;
    if (!owed || now - last_present_ < kFrameTime) return true;
    last_present_ = now;
    const Rect changed =
        reshow_all_ ? Rect{0, 0, int32_t(fb_.width), int32_t(fb_.height)} : ChangedPart(Union(damage_, held));
    if (reshow_all_) std::memcpy(shown_.data(), fb_map_ + sizeof(FramebufferHeader), shown_.size());
    damage_ = Rect{};
    reshow_all_ = false;
    if (Empty(changed) && !present_due_) {
        window_at_rest_ = Empty(held) && !flash;
        return true;
    }
    presenter_->Present(changed, flash);
    if (flash && !flash_shown_) ++flashed_beeps_;
    flash_shown_ = flash;
    present_due_ = false;
    presented_frames_ = presenter_->FramesShown();
    window_at_rest_ = Empty(held) && !flash;
    // Presenting may have read the display's next events from its connection: they are taken
    // now, as poll() would not see them.
    return TakeWindowInput();
}

// A frame is owed, or a held DC is looked at: at the end of the frame time since the last
// look; a flash: when it ends.
int DeviceServer::PresenterTimeoutMs(Clock::time_point now) const
{
    if (!presenter_) return -1;
    std::optional<Clock::time_point> at;
    if (present_due_ || !Empty(damage_) || !held_.empty() || flash_until_.has_value() != flash_shown_)
        at = std::max(now, last_present_ + kFrameTime);
    if (flash_until_ && (!at || *flash_until_ < *at)) at = *flash_until_;
    if (!at) return -1;
    return int(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(*at - now).count()));
}

void DeviceServer::NoteDrawing(int fd, const Rect& bounds, bool done)
{
    Rect screen{0, 0, int32_t(fb_.width), int32_t(fb_.height)};
    const Rect r = Intersect(bounds, screen);
    auto it = held_.find(fd);
    if (!done) {
        HeldDCs& h = held_[fd];
        ++h.count;
        h.bounds = Union(h.bounds, r);
    } else if (it != held_.end() && --it->second.count <= 0) {
        if (presenter_) damage_ = Union(damage_, it->second.bounds);
        held_.erase(it);
    }
    if (!presenter_) return;
    damage_ = Union(damage_, r);
    if (!Empty(damage_) || !held_.empty()) window_at_rest_ = false;
}

bool DeviceServer::MayBeDrawing(int fd) const
{
    auto it = held_.find(fd);
    if (it != held_.end() && it->second.count > 0) return true;
    // A DC is announced before its clip is read: one still unread may draw with the old clip.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void DeviceServer::RepairDrawnOver(int fd)
{
    auto it = drawn_over_.find(fd);
    if (it == drawn_over_.end()) return;
    const std::vector<Rect> area = std::move(it->second);
    drawn_over_.erase(it);
    for (uint64_t h : z_) {
        Window* w = Find(h);
        if (!w || !w->rec.visible) continue;
        std::vector<Rect> part = Intersect(w->vis, area);
        if (part.empty()) continue;
        Offset(&part, -w->rec.rect.left, -w->rec.rect.top);
        Notify(w->fd, InvalidateEvent{h, std::move(part)});
        ++activity_;
    }
}

void DeviceServer::ServiceDrawnOver()
{
    std::vector<int> due;
    for (const auto& [fd, area] : drawn_over_)
        if (!MayBeDrawing(fd)) due.push_back(fd);
    for (int fd : due) RepairDrawnOver(fd);
}

Rect DeviceServer::HeldDrawing() const
{
    Rect all{};
    for (const auto& [fd, h] : held_) all = Union(all, h.bounds);
    return all;
}

Rect DeviceServer::ChangedPart(const Rect& area)
{
    Rect screen{0, 0, int32_t(fb_.width), int32_t(fb_.height)};
    const Rect r = Intersect(area, screen);
    if (Empty(r)) return Rect{};
    const size_t bytes = fb_.bpp / 8, from = size_t(r.left) * bytes, count = size_t(r.right - r.left) * bytes;
    const uint8_t* pixels = fb_map_ + sizeof(FramebufferHeader);
    int first = -1, last = -1;
    for (int y = r.top; y < r.bottom; ++y) {
        const size_t at = size_t(y) * fb_.stride + from;
        if (std::memcmp(pixels + at, shown_.data() + at, count) == 0) continue;
        std::memcpy(shown_.data() + at, pixels + at, count);
        if (first < 0) first = y;
        last = y;
    }
    if (first < 0) return Rect{};
    return Rect{r.left, first, r.right, last + 1};
}

// Milliseconds until the device's clock (host time plus its offset) starts its next minute,
// with a margin so that the wake never comes just before it.
int64_t DeviceServer::MsToNextMinute()
{
    constexpr int64_t kTicksPerMs = 10000, kMinuteMs = 60000, kMarginMs = 5;
    int64_t ms = plat::DeviceNowFileTime() / kTicksPerMs;
    return kMinuteMs - ms % kMinuteMs + kMarginMs;
}

// Publishes the clock's state value when the device's minute has changed since it last did.
void DeviceServer::ClockTick()
{
    int64_t minute = plat::DeviceNowFileTime() / (int64_t(10000) * 60000);
    if (minute == published_minute_) return;
    published_minute_ = minute;
    plat::PublishClockState();
}

// The device directory's changes: a new settings file may move the clock; the directory
// going away ends the server. False when the server should end.
bool DeviceServer::ReadWatch()
{
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = read(watch_fd_, buf, sizeof buf);
        if (n <= 0) return true;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return false;
            // A setting may have moved the clock: the minute is looked at again.
            if (ev->len && std::strcmp(ev->name, "device.conf") == 0) published_minute_ = -1;
            at += ssize_t(sizeof(inotify_event) + ev->len);
        }
    }
}

void DeviceServer::Accept()
{
    for (;;) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        int size = int(kMaxPacket * 4);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        // Only the user's own processes may use the device: others could post any message
        // to any window.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
            close(fd);
            continue;
        }
        clients_[fd] = Client{fd, cred.pid, cred.pid, ++next_client_order_};
    }
}

void DeviceServer::ReadClient(int fd)
{
    std::vector<uint8_t>& buf = read_buffer_;
    if (buf.size() != kMaxPacket) buf.resize(kMaxPacket);
    for (;;) {
        ssize_t n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            DropClient(fd);
            return;
        }
        if (n < 0) return;
        Dispatch(fd, std::vector<uint8_t>(buf.begin(), buf.begin() + n));
        if (!clients_.count(fd)) return;
    }
}

void DeviceServer::SendPacket(int fd, const Writer& w)
{
    const auto& d = w.data();
    // Clients read continuously; a send that cannot complete means a dead or stuck client.
    for (int attempt = 0; attempt < 200; ++attempt) {
        ssize_t n = send(fd, d.data(), d.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 10);
    }
}

void DeviceServer::DropClient(int fd)
{
    close(fd);
    clients_.erase(fd);
    ++activity_;  // its windows go: what they covered is repainted
    DropFromSettle(fd);
    if (auto held = held_.find(fd); held != held_.end()) {
        damage_ = Union(damage_, held->second.bounds);
        held_.erase(held);
    }
    // Its windows disappear; their pending sends answer 0.
    std::vector<uint64_t> gone;
    for (auto& [h, w] : windows_)
        if (w.fd == fd) gone.push_back(h);
    ActChange act;
    for (uint64_t h : gone) RemoveWindow(h, -1, &act);
    for (auto it = sends_.begin(); it != sends_.end();) {
        if (it->second.to_fd == fd) {
            if (clients_.count(it->second.from_fd))
                SendPacket(it->second.from_fd, Pack(kSend, it->second.seq, SendRequest::Reply{}));
            it = sends_.erase(it);
        } else if (it->second.from_fd == fd) {
            it = sends_.erase(it);
        } else {
            ++it;
        }
    }
    Recompute();
    RepairDrawnOver(fd);
    DropFromEnding(fd);
}

DeviceServer::Window* DeviceServer::Find(uint64_t hwnd)
{
    auto it = windows_.find(hwnd & ~uint64_t(1));
    return it == windows_.end() ? nullptr : &it->second;
}

WindowRecord DeviceServer::Record(uint64_t hwnd)
{
    Window* w = Find(hwnd);
    if (!w) return WindowRecord{};
    WindowRecord rec = w->rec;
    rec.foreground = rec.hwnd == foreground_;
    rec.z = int32_t(std::find(z_.begin(), z_.end(), rec.hwnd) - z_.begin());
    return rec;
}

bool DeviceServer::DropHotKey(uint64_t hwnd, int32_t id)
{
    size_t before = hotkeys_.size();
    hotkeys_.erase(
        std::remove_if(hotkeys_.begin(), hotkeys_.end(), [&](const HotKey& k) { return k.hwnd == hwnd && k.id == id; }),
        hotkeys_.end());
    return hotkeys_.size() != before;
}

// Three bands, front to back: the top-most windows, the others, and the home screen's, which
// stays at the bottom whatever is asked of it, so that the device never shows a stale picture
// where no program's window is.
void DeviceServer::PlaceInBand(uint64_t hwnd, bool front)
{
    z_.erase(std::remove(z_.begin(), z_.end(), hwnd), z_.end());
    const int band = BandOf(hwnd);
    size_t start = 0;
    while (start < z_.size() && BandOf(z_[start]) < band) ++start;
    size_t end = start;
    while (end < z_.size() && BandOf(z_[end]) == band) ++end;
    z_.insert(z_.begin() + long(front ? start : end), hwnd);
}

int DeviceServer::BandOf(uint64_t hwnd)
{
    Window* w = Find(hwnd);
    if (!w) return 1;
    return IsHomeScreen(*w) ? 2 : w->rec.topmost ? 0 : 1;
}

bool DeviceServer::IsHomeScreen(const Window& w) { return w.rec.cls == kHomeScreenClass; }

void DeviceServer::Raise(uint64_t hwnd) { PlaceInBand(hwnd, true); }

uint64_t DeviceServer::RaiseWithOwned(uint64_t hwnd)
{
    // Owned windows, and the windows they own in turn (a modal run over a modal run), stay
    // above their owner in their current order.
    std::vector<uint64_t> family{hwnd}, owned;
    for (bool grew = true; grew;) {
        grew = false;
        for (uint64_t h : z_) {
            Window* w = Find(h);
            if (!w || std::find(family.begin(), family.end(), h) != family.end()) continue;
            if (std::find(family.begin(), family.end(), w->rec.owner) != family.end()) {
                family.push_back(h);
                grew = true;
            }
        }
    }
    for (uint64_t h : z_)
        if (h != hwnd && std::find(family.begin(), family.end(), h) != family.end()) owned.push_back(h);
    Raise(hwnd);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) Raise(*it);
    // The front-most of them that can take input is the one the user goes on with.
    for (uint64_t h : owned) {
        Window* w = Find(h);
        if (w && w->rec.visible && w->rec.enabled && !(w->rec.exstyle & WS_EX_NOACTIVATE)) return h;
    }
    return hwnd;
}

void DeviceServer::NotifyActivation(const ActChange& act, int requester_fd)
{
    if (act.old_fg == act.new_fg) return;
    // The requesting process applies its own side synchronously; others hear it here.
    if (act.old_fg) {
        Window* w = Find(act.old_fg);
        if (w && w->fd != requester_fd) Notify(w->fd, ActivateEvent{act.old_fg, WA_INACTIVE, act.new_fg});
    }
    if (act.new_fg) {
        Window* w = Find(act.new_fg);
        if (w && w->fd != requester_fd) Notify(w->fd, ActivateEvent{act.new_fg, WA_ACTIVE, act.old_fg});
    }
}

ActChange DeviceServer::SetForeground(uint64_t hwnd, int requester_fd)
{
    ActChange act;
    act.old_fg = foreground_;
    if (Window* o = Find(foreground_)) act.old_pid = o->rec.pid;
    foreground_ = hwnd;
    act.new_fg = hwnd;
    if (Window* n = Find(hwnd)) act.new_pid = n->rec.pid;
    NotifyActivation(act, requester_fd);
    return act;
}

ActChange DeviceServer::ForegroundLost(uint64_t hwnd, int requester_fd)
{
    if (foreground_ != hwnd) return Unchanged();
    // The front-most other visible, enabled window that may be activated takes over.
    uint64_t next = 0;
    for (uint64_t h : z_) {
        Window* w = Find(h);
        if (h != hwnd && w && w->rec.visible && !(w->rec.exstyle & WS_EX_NOACTIVATE)) {
            next = h;
            break;
        }
    }
    return SetForeground(next, requester_fd);
}

void DeviceServer::RemoveWindow(uint64_t hwnd, int requester_fd, ActChange* act)
{
    Window* w = Find(hwnd);
    if (!w) return;
    *act = ForegroundLost(hwnd, requester_fd);
    if (foreground_ == hwnd) foreground_ = 0;
    if (capture_ == hwnd) capture_ = 0;
    if (pen_target_ == hwnd) pen_target_ = 0;
    hotkeys_.erase(std::remove_if(hotkeys_.begin(), hotkeys_.end(), [&](const HotKey& k) { return k.hwnd == hwnd; }),
                   hotkeys_.end());
    key_watchers_.erase(std::remove(key_watchers_.begin(), key_watchers_.end(), hwnd), key_watchers_.end());
    z_.erase(std::remove(z_.begin(), z_.end(), hwnd), z_.end());
    windows_.erase(hwnd);
}

void DeviceServer::Recompute()
{
    // Counted first: a process that hears of the change, by an invalidation or an answer,
    // finds the new count and asks for its regions again.
    if (fb_map_) __atomic_add_fetch(&reinterpret_cast<FramebufferHeader*>(fb_map_)->regions, 1u, __ATOMIC_RELEASE);
    Rect screen{0, 0, int32_t(fb_.width), int32_t(fb_.height)};
    std::vector<Rect> covered;
    for (uint64_t h : z_) {
        Window* w = Find(h);
        if (!w) continue;
        std::vector<Rect> vis;
        if (w->rec.visible) {
            Rect r = Intersect(w->rec.rect, screen);
            if (!Empty(r)) vis = Subtract(std::vector<Rect>{r}, covered);
            covered.push_back(w->rec.rect);
        }
        // Pixels stay where they were drawn: what the window's process draws with the clip it
        // had lands on the windows now there.
        std::vector<Rect> lost = Subtract(w->vis, vis);
        if (!lost.empty() && MayBeDrawing(w->fd))
            for (const Rect& r : lost) Add(&drawn_over_[w->fd], r);
        bool moved = std::memcmp(&w->last_rect, &w->rec.rect, sizeof(Rect)) != 0;
        std::vector<Rect> exposed = moved ? vis : Subtract(vis, w->vis);
        w->vis = vis;
        w->last_rect = w->rec.rect;
        if (!exposed.empty()) {
            Offset(&exposed, -w->rec.rect.left, -w->rec.rect.top);
            Notify(w->fd, InvalidateEvent{h, std::move(exposed)});
        }
    }
}

uint32_t DeviceServer::RegionCount() const
{
    if (!fb_map_) return 0;
    return __atomic_load_n(&reinterpret_cast<const FramebufferHeader*>(fb_map_)->regions, __ATOMIC_ACQUIRE);
}

uint64_t DeviceServer::WindowAt(int x, int y)
{
    for (uint64_t h : z_) {
        Window* w = Find(h);
        if (!w || !w->rec.visible) continue;
        for (const Rect& r : w->vis)
            if (Contains(r, x, y)) return h;
    }
    return 0;
}

void DeviceServer::PostTo(uint64_t hwnd, uint32_t msg, uint64_t wp, int64_t lp)
{
    Window* w = Find(hwnd);
    if (!w) return;
    PostEvent ev;
    ev.hwnd = hwnd;
    ev.msg = msg;
    ev.wparam = wp;
    ev.lparam = lp;
    Notify(w->fd, ev);
}

void DeviceServer::RoutePen(int kind, int x, int y)
{
    uint64_t target = capture_;
    if (!target) target = kind == 0 ? WindowAt(x, y) : (pen_target_ ? pen_target_ : WindowAt(x, y));
    Window* w = Find(target);
    if (kind == 0) pen_target_ = target;
    if (kind == 2) pen_target_ = 0;
    if (!w || !w->rec.enabled) return;
    uint32_t msg = kind == 0 ? WM_LBUTTONDOWN : kind == 1 ? WM_MOUSEMOVE : WM_LBUTTONUP;
    uint64_t keys = kind == 2 ? 0 : MK_LBUTTON;
    PostTo(target, msg, keys, PenLParam(x - w->rec.rect.left, y - w->rec.rect.top));
}

// Key routing, the one rule for phone keys, hot keys and synthesised keys:
//  1. Windows that watch the system keys (the phone program) see every TALK and END press,
//     from the user or synthesised, exactly as the platform's phone program does.
//  2. A key from the user that has hot keys registered goes to the most recent registration
//     only (registering again makes a registration the most recent); modifiers are not
//     compared, because the phone's keys carry none. WM_HOTKEY is posted on the press (and on
//     the release too when the registration has MOD_KEYUP); the key goes nowhere else.
//  3. Synthesised keys (keybd_event) never trigger hot keys, so a program that answers a hot
//     key by synthesising the same key cannot trigger itself.
//  4. Everything else goes to the foreground window's process, which gives it to its focus.
void DeviceServer::RouteKey(uint32_t vk, bool up, bool synthesised)
{
    if (IsPhoneKey(vk)) {
        for (uint64_t h : key_watchers_)
            if (h != foreground_) PostTo(h, up ? WM_KEYUP : WM_KEYDOWN, vk, up ? LPARAM(0xC0000001) : 1);
    }
    if (!synthesised) {
        const HotKey* best = nullptr;
        for (const HotKey& k : hotkeys_)
            if (k.vk == vk && (!best || k.order > best->order)) best = &k;
        if (best) {
            if (!up || (best->mods & MOD_KEYUP))
                PostTo(best->hwnd, WM_HOTKEY, uint64_t(best->id),
                       PenLParam(int(best->mods & 0xFFFF) | (up ? MOD_KEYUP : 0), int(vk)));
            return;
        }
    }
    Window* w = Find(foreground_);
    if (!w) return;
    Notify(w->fd, KeyEvent{foreground_, vk, up, synthesised});
}

void DeviceServer::RouteText(const std::u16string& text)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos) end = text.size();
        if (end > at) {
            Window* w = Find(foreground_);
            if (w) Notify(w->fd, CharsEvent{foreground_, text.substr(at, end - at)});
        }
        if (end < text.size()) {
            RouteKey(VK_RETURN, false, false);
            RouteKey(VK_RETURN, true, false);
        }
        at = end + 1;
    }
}

void DeviceServer::NoteBeep()
{
    if (!presenter_) return;
    flash_until_ = Clock::now() + kFlashTime;
    window_at_rest_ = false;
}

}  // namespace plat::device
