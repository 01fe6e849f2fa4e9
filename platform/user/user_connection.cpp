// The connection of this process to the device server, and starting the server.
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include "device_server.h"
#include "plat/device.h"
#include "plat/process.h"
#include "plat/server.h"
#include "user_internal.h"

namespace plat::user {

using namespace plat::wire;

namespace {

// This thread's wake-up while it receives for itself: another thread that takes its answer
// rings it.
int OwnWakeFd()
{
    struct Fd {
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~Fd()
        {
            if (fd >= 0) close(fd);
        }
    };
    thread_local Fd own;
    return own.fd;
}

void Ring(int fd)
{
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n;
}

void Drain(int fd)
{
    uint64_t v;
    ssize_t n = read(fd, &v, sizeof v);
    (void)n;
}

std::mutex g_conn_mu;
// The device generation whose server went away under this device program (0: none).
std::atomic<unsigned> g_gone_generation{0};
// Never destroyed: the reader thread may outlive static destruction at exit.
std::shared_ptr<Connection>& ConnSlot()
{
    static auto* c = new std::shared_ptr<Connection>();
    return *c;
}

struct InProcessServer {
    std::unique_ptr<plat::device::DeviceServer> server;
    std::thread thread;
    std::string dir;
    std::atomic<bool> done{false};
};

// Starts ip's server on a thread; it marks itself done when it ends.
void RunInProcess(InProcessServer* ip)
{
    ip->dir = plat::DeviceDir();
    plat::device::DeviceServer* s = ip->server.get();
    ip->thread = std::thread([ip, s] {
        s->Run();
        ip->done = true;
    });
}

void DeleteInProcess(InProcessServer* ip)
{
    ip->server->Stop();
    if (ip->thread.joinable()) ip->thread.join();
    delete ip;
}
std::mutex g_inproc_mu;
InProcessServer* g_inproc = nullptr;

// fork() copies this process without its threads: the child forgets the connection (whose
// reader thread is not there) and the in-process server without touching them.
void ForgetAfterFork();
const int kAtFork = pthread_atfork(nullptr, nullptr, ForgetAfterFork);

int ConnectSocket(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    std::strcpy(addr.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    int size = int(kMaxPacket * 4);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

bool WaitForSocket(const std::string& path, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        int fd = ConnectSocket(path);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        usleep(5000);
    }
    return false;
}

std::string ServerProgram()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* env = std::getenv("DORVANE_DEVICE_SERVER"))
        if (*env && fs::exists(env, ec)) return env;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = self.parent_path() / "dorvane-device-server";
        if (fs::exists(beside, ec)) return beside.string();
    }
#ifdef DORVANE_DEVICE_SERVER_PATH
    if (fs::exists(DORVANE_DEVICE_SERVER_PATH, ec)) return DORVANE_DEVICE_SERVER_PATH;
#endif
    if (const char* build = std::getenv("DORVANE_BUILD_DIR")) {
        fs::path p = fs::path(build) / "platform/device/dorvane-device-server";
        if (fs::exists(p, ec)) return p.string();
    }
    return "";
}

}  // namespace

namespace {
void ForgetAfterFork()
{
    auto& slot = ConnSlot();
    if (slot) {
        int fd = slot->DetachForFork();
        new std::shared_ptr<Connection>(std::move(slot));
        slot.reset();
        if (fd >= 0) close(fd);
    }
    g_inproc = nullptr;
    ResetAfterFork();
}
}  // namespace

// The server went away without this process asking. A device program (one started through
// WinMain) ends: it opens no connection to the device again (that would start a server for a
// program that is ending), and every message loop of the process is then given WM_QUIT, so that
// it ends in its orderly way. True for a device program. Other processes (tests, the device
// tool) connect again on their next call.
namespace {
bool ServerGone(unsigned generation)
{
    if (plat::ProgramName().empty()) return false;
    g_gone_generation = generation;
    return true;
}
}  // namespace

int Connection::DetachForFork()
{
    closing_ = true;
    alive_ = false;
    int fd = fd_;
    fd_ = -1;
    return fd;
}

Connection::~Connection() { Close(); }

void Connection::Close()
{
    closing_ = true;
    bool was = alive_.exchange(false);
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id())
            reader_.detach();
        else
            reader_.join();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    {
        std::lock_guard<std::mutex> lk(m_);
        for (auto& [seq, p] : pending_) {
            p->done = true;
            if (p->pump) p->pump->Wake();
            if (p->wake_fd >= 0) Ring(p->wake_fd);
        }
    }
    cv_.notify_all();
    if (fb_map_) {
        munmap(fb_map_, fb_size_);
        fb_map_ = nullptr;
    }
    (void)was;
}

std::shared_ptr<Connection> Connection::Open(std::string* error)
{
    const std::string& dir = plat::DeviceDir();
    int fd = ConnectSocket(SocketPath(dir));
    if (fd < 0) {
        if (error) *error = "no device server answers on " + SocketPath(dir);
        return nullptr;
    }
    auto c = std::shared_ptr<Connection>(new Connection());
    c->fd_ = fd;
    c->generation_ = plat::DeviceGeneration();
    c->alive_ = true;
    // Hello, answered before the reader thread exists.
    Writer hello = Pack(kHello, c->NextSeq(), HelloRequest{int32_t(getpid())});
    const auto& d = hello.data();
    // Receive buffers are left unfilled: only the pages an answer reaches are touched.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kMaxPacket]);
    if (send(fd, d.data(), d.size(), MSG_NOSIGNAL) < 0) return nullptr;
    ssize_t n = recv(fd, buf.get(), kMaxPacket, 0);
    HelloRequest::Reply screen;
    if (n <= 0 || !Unpack(buf.get(), size_t(n), &screen)) {
        if (error) *error = "the device server closed the connection";
        return nullptr;
    }
    FramebufferHeader fb{};
    fb.width = screen.width;
    fb.height = screen.height;
    fb.bpp = screen.bpp;
    fb.stride = screen.stride;
    c->desktop_ = screen.desktop;
    c->fb_ = fb;
    int fbfd = open(FramebufferPath(dir).c_str(), O_RDWR | O_CLOEXEC);
    if (fbfd >= 0) {
        size_t size = sizeof(FramebufferHeader) + size_t(fb.stride) * fb.height;
        struct stat st;
        if (fstat(fbfd, &st) == 0 && size_t(st.st_size) >= size) {
            void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fbfd, 0);
            if (map != MAP_FAILED) {
                c->fb_map_ = static_cast<uint8_t*>(map);
                c->fb_size_ = size;
            }
        }
        close(fbfd);
    }
    Connection* raw = c.get();
    c->reader_ = std::thread([raw] { raw->ReaderLoop(); });
    return c;
}

bool Connection::SendOnly(const Writer& w)
{
    if (!alive_) return false;
    const auto& d = w.data();
    if (d.size() > kMaxPacket) return false;  // the server could not read it whole
    for (;;) {
        ssize_t n = send(fd_, d.data(), d.size(), MSG_NOSIGNAL);
        if (n >= 0) return true;
        if (errno == EINTR) continue;
        return false;
    }
}

bool Connection::CallPacket(const Writer& w, std::vector<uint8_t>* reply, ThreadQueue* pump, int timeout_ms,
                            const std::function<void(const std::vector<uint8_t>&)>* then)
{
    const uint64_t deadline = timeout_ms < 0 ? UINT64_MAX : NowMs() + uint64_t(timeout_ms);
    Pending p;
    p.pump = pump;
    p.then = then;
    Reader head(w.data());
    uint32_t seq = head.seq();
    {
        std::lock_guard<std::mutex> lk(m_);
        if (!alive_) return false;
        pending_[seq] = &p;
    }
    if (!SendOnly(w)) {
        std::lock_guard<std::mutex> lk(m_);
        pending_.erase(seq);
        return false;
    }
    if (!ReceiveUntilAnswered(p, pump, deadline)) {
        if (pump) {
            for (;;) {
                ProcessSent(*pump);
                {
                    std::lock_guard<std::mutex> lk(m_);
                    if (p.done) break;
                }
                const uint64_t now = NowMs();
                if (now >= deadline) break;
                WaitQueue(*pump, deadline == UINT64_MAX ? -1 : int(std::min<uint64_t>(deadline - now, 60000)));
            }
        } else {
            std::unique_lock<std::mutex> lk(m_);
            while (!p.done) {
                const uint64_t now = NowMs();
                if (deadline == UINT64_MAX)
                    cv_.wait(lk);
                else if (now >= deadline)
                    break;
                else
                    cv_.wait_for(lk, std::chrono::milliseconds(deadline - now));
            }
        }
    }
    std::lock_guard<std::mutex> lk(m_);
    pending_.erase(seq);
    if (p.reply.empty()) return false;
    if (reply) *reply = std::move(p.reply);
    return true;
}

bool Connection::ReceiveUntilAnswered(Pending& p, ThreadQueue* pump, uint64_t deadline)
{
    const int wake = OwnWakeFd();
    if (wake < 0) return false;
    // Receiving for itself, or not (the reader thread receives).
    auto take = [&] {
        std::lock_guard<std::mutex> lk(m_);
        if (direct_ || p.done) return false;
        direct_ = true;
        p.wake_fd = wake;
        return true;
    };
    auto give_back = [&] {
        {
            std::lock_guard<std::mutex> lk(m_);
            p.wake_fd = -1;
            direct_ = false;
        }
        reader_cv_.notify_all();
    };
    auto has_sent = [pump] {
        std::lock_guard<std::mutex> lk(pump->m);
        return !pump->sent.empty();
    };
    if (!take()) return false;
    Drain(wake);
    bool answered = false;
    bool source_waits = false;
    for (;;) {
        if (pump && (source_waits || has_sent())) {
            // What a sent message does, and the delivery of what the message wait source holds,
            // may call the server in turn: the reader thread receives meanwhile.
            give_back();
            ProcessSent(*pump);
            if (source_waits) TakeWaitSource();
            source_waits = false;
            if (!take()) break;
        }
        bool ended;
        {
            std::lock_guard<std::mutex> rl(receive_m_);
            ended = !ReceiveWaiting();
        }
        {
            std::lock_guard<std::mutex> lk(m_);
            answered = p.done;
        }
        const uint64_t now = NowMs();
        if (answered || ended || now >= deadline) {
            give_back();
            break;
        }
        const int left = deadline == UINT64_MAX ? -1 : int(std::min<uint64_t>(deadline - now, 60000));
        if (pump) {
            // As every wait of the message loop: sent messages and the wait source count too.
            WaitQueue(*pump, left, fd_, &source_waits);
        } else {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, left) > 0 && (fds[1].revents & POLLIN)) Drain(wake);
        }
    }
    std::lock_guard<std::mutex> lk(m_);
    return p.done;
}

bool Connection::ReceiveWaiting()
{
    if (!receive_buf_) receive_buf_.reset(new uint8_t[kMaxPacket]);
    for (;;) {
        ssize_t n = recv(fd_, receive_buf_.get(), kMaxPacket, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        HandlePacket(std::vector<uint8_t>(receive_buf_.get(), receive_buf_.get() + n));
    }
}

void Connection::HandlePacket(std::vector<uint8_t> packet)
{
    Reader r(packet);
    if (!r.ok()) return;
    if (r.type() >= kEvPost) {
        Dispatch(packet);
        return;
    }
    Pending* p;
    {
        std::lock_guard<std::mutex> lk(m_);
        auto it = pending_.find(r.seq());
        if (it == pending_.end()) return;
        p = it->second;
    }
    // The caller waits until done: its pending entry stays while `then` runs.
    if (p->then) (*p->then)(packet);
    std::lock_guard<std::mutex> lk(m_);
    p->reply = std::move(packet);
    p->done = true;
    if (p->pump) p->pump->Wake();
    if (p->wake_fd >= 0) Ring(p->wake_fd);
    cv_.notify_all();
}

void Connection::ReaderLoop()
{
    for (;;) {
        {
            // A calling thread that receives for itself takes what comes meanwhile.
            std::unique_lock<std::mutex> lk(m_);
            reader_cv_.wait(lk, [&] { return !direct_; });
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        {
            std::lock_guard<std::mutex> lk(m_);
            if (direct_) continue;
        }
        std::lock_guard<std::mutex> rl(receive_m_);
        if (!ReceiveWaiting()) break;
    }
    // The server's going is known before the connection counts as dead: a thread that finds
    // it dead must not open a new one (and start a server) in between.
    const bool gone = !closing_ && ServerGone(generation_);
    alive_ = false;
    {
        std::lock_guard<std::mutex> lk(m_);
        for (auto& [seq, p] : pending_) {
            p->done = true;
            if (p->pump) p->pump->Wake();
            if (p->wake_fd >= 0) Ring(p->wake_fd);
        }
        cv_.notify_all();
    }
    if (gone) QuitEveryThread();
}

// Each event's OnEvent is one of the specialisations below; an event of the list without one
// stops the build at Dispatch, which asks for it.
template <class Event>
void Connection::OnEvent(const Event& ev)
{
    static_assert(sizeof(Event) == 0, "an event of DORVANE_DEVICE_EVENTS has no OnEvent");
}

namespace {

void Post(Window& w, const MSG& m)
{
    {
        std::lock_guard<std::mutex> lk(w.queue->m);
        w.queue->posted.push_back(m);
    }
    w.queue->Wake();
}

void Deliver(Window& w, std::shared_ptr<SentItem> item)
{
    {
        std::lock_guard<std::mutex> lk(w.queue->m);
        w.queue->sent.push_back(std::move(item));
    }
    w.queue->Wake();
}

// A notification that nobody waits for: WM_ACTIVATE, WM_CAPTURECHANGED.
void DeliverNotice(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto w = FindLocal(hwnd);
    if (!w) return;
    auto item = std::make_shared<SentItem>();
    item->hwnd = hwnd;
    item->msg = msg;
    item->wParam = wp;
    item->lParam = lp;
    item->notify = true;
    Deliver(*w, std::move(item));
}

}  // namespace

template <>
void Connection::OnEvent(const PostEvent& ev)
{
    HWND hwnd = ToHwnd(ev.hwnd);
    if (auto w = FindLocal(hwnd))
        Post(*w, MSG{hwnd, ev.msg, WPARAM(ev.wparam), LPARAM(ev.lparam), DWORD(NowMs()), {0, 0}});
}

template <>
void Connection::OnEvent(const SendEvent& ev)
{
    auto item = std::make_shared<SentItem>();
    item->remote = true;
    item->token = ev.token;
    item->hwnd = ToHwnd(ev.message.hwnd);
    item->msg = ev.message.msg;
    item->wParam = WPARAM(ev.message.wparam);
    item->lParam = LPARAM(ev.message.lparam);
    const std::vector<uint8_t>& data = ev.message.data;
    if (item->msg == WM_COPYDATA && data.size() >= 8) {
        item->has_copydata = true;
        std::memcpy(&item->copydata_tag, data.data(), 8);
        item->copydata.assign(data.begin() + 8, data.end());
    }
    auto w = FindLocal(item->hwnd);
    if (!w) {
        Complete(item, 0);
        return;
    }
    Deliver(*w, std::move(item));
}

template <>
void Connection::OnEvent(const InvalidateEvent& ev)
{
    if (auto w = FindLocal(ToHwnd(ev.hwnd))) AddUpdate(*w, ev.rects, false);
}

template <>
void Connection::OnEvent(const ActivateEvent& ev)
{
    DeliverNotice(ToHwnd(ev.hwnd), WM_ACTIVATE, ev.state, LPARAM(ev.other));
}

template <>
void Connection::OnEvent(const CaptureChangedEvent& ev)
{
    DeliverNotice(ToHwnd(ev.hwnd), WM_CAPTURECHANGED, 0, LPARAM(ev.capture));
}

template <>
void Connection::OnEvent(const ShownEvent& ev)
{
    if (auto w = FindLocal(ToHwnd(ev.hwnd))) {
        std::lock_guard<std::mutex> lk(Lock());
        w->visible = ev.visible;
    }
}

template <>
void Connection::OnEvent(const SettledQueryEvent& ev)
{
    Send(SettledAnswerRequest{ev.token, ScreenSettled()});
}

namespace {

// The window that takes the foreground window's keys and characters: the focus when it is the
// foreground window or one of its pop-ups; otherwise (activation not yet applied) the
// foreground window itself.
HWND KeyTarget(Window& w, HWND fg)
{
    HWND focus;
    {
        std::lock_guard<std::mutex> lk(w.queue->m);
        focus = w.queue->focus;
    }
    for (auto f = FindLocal(focus); f; f = FindLocal(f->owner)) {
        if (f->hwnd == fg) return focus;
        if (!f->owner) break;
    }
    return fg;
}

}  // namespace

template <>
void Connection::OnEvent(const KeyEvent& ev)
{
    HWND fg = ToHwnd(ev.hwnd);
    auto w = FindLocal(fg);
    if (!w) return;
    NoteKey(ev.vk, !ev.up);
    HWND target = KeyTarget(*w, fg);
    LPARAM lp = ev.up ? LPARAM(0xC0000001) : LPARAM(1);
    Post(*w, MSG{target, UINT(ev.up ? WM_KEYUP : WM_KEYDOWN), ev.vk, lp, DWORD(NowMs()), {0, 0}});
}

// Each UTF-16 unit is one WM_CHAR, a character beyond the first plane two (its surrogates).
template <>
void Connection::OnEvent(const CharsEvent& ev)
{
    HWND fg = ToHwnd(ev.hwnd);
    auto w = FindLocal(fg);
    if (!w) return;
    HWND target = KeyTarget(*w, fg);
    for (char16_t c : ev.text) Post(*w, MSG{target, WM_CHAR, WPARAM(c), LPARAM(1), DWORD(NowMs()), {0, 0}});
}

template <class Event>
void Connection::Take(const std::vector<uint8_t>& packet)
{
    Event ev;
    if (Unpack(packet, &ev)) OnEvent(ev);
}

void Connection::Dispatch(const std::vector<uint8_t>& packet)
{
    Reader head(packet);
    if (!head.ok()) return;
    switch (head.type()) {
#define DORVANE_TAKE(name, number) \
    case kEv##name: Take<name##Event>(packet); break;
        DORVANE_DEVICE_EVENTS(DORVANE_TAKE)
#undef DORVANE_TAKE
    default: break;  // unknown events are ignored
    }
}

std::shared_ptr<Connection> ExistingConn()
{
    std::lock_guard<std::mutex> lk(g_conn_mu);
    auto& c = ConnSlot();
    if (c && c->alive() && c->generation() == plat::DeviceGeneration()) return c;
    return nullptr;
}

std::shared_ptr<Connection> Conn()
{
    std::lock_guard<std::mutex> lk(g_conn_mu);
    auto& c = ConnSlot();
    if (c && c->alive() && c->generation() == plat::DeviceGeneration()) return c;
    if (g_gone_generation == plat::DeviceGeneration()) return nullptr;
    if (c) {
        c->Close();
        c.reset();
    }
    std::string error;
    c = Connection::Open(&error);
    if (c) return c;
    // No server yet: start one on demand, in its own process when the program is at hand.
    if (!plat::StartServerProcess(false, &error)) {
        std::lock_guard<std::mutex> ilk(g_inproc_mu);
        if (!g_inproc) {
            auto* ip = new InProcessServer;
            ip->server = std::make_unique<plat::device::DeviceServer>();
            plat::device::ServerOptions o;
            o.device_dir = plat::DeviceDir();
            if (!ip->server->Open(o, &error)) {
                delete ip;
                WaitForSocket(SocketPath(plat::DeviceDir()), 2000);
            } else {
                RunInProcess(ip);
                g_inproc = ip;
            }
        }
    }
    c = Connection::Open(&error);
    return c;
}

void DropConnection()
{
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> lk(g_conn_mu);
        c = ConnSlot();
        ConnSlot().reset();
    }
    if (c) c->Close();
}

}  // namespace plat::user

namespace plat {

using namespace plat::wire;
using plat::user::Conn;

bool StartInProcessServer(std::string* error)
{
    plat::EnsureDevice(error);
    std::lock_guard<std::mutex> lk(plat::user::g_inproc_mu);
    if (auto* old = plat::user::g_inproc) {
        // One that ended (its device went away) or serves another device makes room.
        if (!old->done && old->dir == plat::DeviceDir()) {
            if (error) *error = "an in-process server already runs";
            return false;
        }
        plat::user::g_inproc = nullptr;
        plat::user::DropConnection();
        plat::user::DeleteInProcess(old);
    }
    auto* ip = new plat::user::InProcessServer;
    ip->server = std::make_unique<plat::device::DeviceServer>();
    plat::device::ServerOptions o;
    o.device_dir = plat::DeviceDir();
    if (!ip->server->Open(o, error)) {
        delete ip;
        return false;
    }
    plat::user::RunInProcess(ip);
    plat::user::g_inproc = ip;
    return true;
}

void StopInProcessServer()
{
    plat::user::DropConnection();
    plat::user::InProcessServer* ip;
    {
        std::lock_guard<std::mutex> lk(plat::user::g_inproc_mu);
        ip = plat::user::g_inproc;
        plat::user::g_inproc = nullptr;
    }
    if (ip) plat::user::DeleteInProcess(ip);
}

bool IsServerRunning()
{
    int fd = plat::user::ConnectSocket(SocketPath(plat::DeviceDir()));
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool StartServerProcess(bool persistent, std::string* error)
{
    if (!plat::EnsureDevice(error)) return false;
    if (IsServerRunning()) return true;
    std::string program = plat::user::ServerProgram();
    if (program.empty()) {
        if (error) *error = "the device server program (dorvane-device-server) was not found";
        return false;
    }
    std::string dir = plat::DeviceDir();
    std::vector<std::string> args{program, "--device", dir};
    if (!persistent) {
        args.push_back("--idle-exit");
        args.push_back("3");
    }
    if (!plat::SpawnDetached(program, args, nullptr, std::getenv("DORVANE_SERVER_LOG") != nullptr, error)) return false;
    if (!plat::user::WaitForSocket(SocketPath(dir), 5000)) {
        if (error) *error = "the device server did not start (" + program + ")";
        return false;
    }
    return true;
}

bool EnsureServer(std::string* error)
{
    if (Conn()) return true;
    if (error) *error = "no device server for " + plat::DeviceDir();
    return false;
}

bool StopServer(int end_programs_ms, std::vector<plat::EndedProgram>* ended)
{
    if (ended) ended->clear();
    int fd = plat::user::ConnectSocket(SocketPath(plat::DeviceDir()));
    if (fd < 0) return false;
    Writer w = Pack(kStop, 1, StopRequest{uint32_t(std::max(end_programs_ms, 0))});
    send(fd, w.data().data(), w.data().size(), MSG_NOSIGNAL);
    // The answer comes once the programs have ended; the server gives each its limit and then
    // a terminate and a kill, so it keeps going while it ends them.
    std::vector<uint8_t> answer(kMaxPacket);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000) +
                         std::chrono::minutes(end_programs_ms > 0 ? 10 : 0);
    bool answered = false;
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        ssize_t n = recv(fd, answer.data(), answer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        StopRequest::Reply reply;
        answered = n > 0;
        if (n > 0 && ended && Unpack(answer.data(), size_t(n), &reply))
            for (const auto& e : reply.ended)
                ended->push_back({e.pid, e.name,
                                  e.how == kEndedKilled       ? plat::EndedProgram::How::Killed
                                  : e.how == kEndedTerminated ? plat::EndedProgram::How::Terminated
                                                              : plat::EndedProgram::How::Itself});
        break;
    }
    // The server closes this connection once it has let go of the device (its socket gone, its
    // lock released): only then may another server start.
    const auto let_go = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answered && std::chrono::steady_clock::now() < let_go) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = recv(fd, answer.data(), answer.size(), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    close(fd);
    // Wait for the socket to go away.
    for (int i = 0; i < 200 && IsServerRunning(); ++i) usleep(10000);
    plat::user::DropConnection();
    return true;
}

}  // namespace plat
