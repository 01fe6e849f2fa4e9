// State and Notifications Broker: registrations of this process, and the thread that
// receives the registry's change reports and posts the registered messages.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/device.h"
#include "plat/registry.h"
#include "plat/server.h"
#include "plat/state.h"
#include "regext.h"
#include "winuser.h"

namespace {

struct Registration {
    uint32_t root = 0;
    std::u16string key_fold;
    std::u16string value_fold;
    HWND hwnd = nullptr;
    UINT msg = 0;
    DWORD user_data = 0;
    bool has_condition = false;
    REG_COMPARISONTYPE type = REG_CT_ANYCHANGE;
    DWORD mask = 0;
    bool target_is_text = false;
    DWORD target_dword = 0;
    std::u16string target_text;
    plat::RegistryValue old;  // the value as this registration last saw it
    uint64_t sequence = 0;    // changes up to this sequence number are already in `old`
};

struct Broker {
    std::mutex mutex;
    std::map<uint64_t, Registration> registrations;
    uint64_t next_id = 1;
    int fd = -1;
    pid_t pid = 0;
    unsigned generation = 0;
    std::string address;   // path of fd's socket
    dev_t socket_dev = 0;  // identity of the socket file fd is bound to
    ino_t socket_ino = 0;
    std::string marker;  // <notify dir>/<pid> while registrations exist
    bool thread_started = false;
    int receiving = 0;     // receiving threads of this process still running
    bool exiting = false;  // the process is exiting: receiving threads end
    std::condition_variable ended;
};

// Never destroyed: the receiving thread may still run while the process exits.
Broker& TheBroker()
{
    static Broker* broker = new Broker;
    return *broker;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

DWORD AsDword(const plat::RegistryValue& v)
{
    if (!v.present || v.data.size() < 4) return 0;
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    return d;
}

bool IsDword(const plat::RegistryValue& v) { return v.present && v.type == REG_DWORD && v.data.size() == 4; }

// A text value up to its first terminator; a missing value is "".
std::u16string AsText(const plat::RegistryValue& v)
{
    std::u16string s;
    if (!v.present) return s;
    for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
        char16_t c = char16_t(v.data[i] | (v.data[i + 1] << 8));
        if (!c) break;
        s += c;
    }
    return s;
}

bool Same(const plat::RegistryValue& a, const plat::RegistryValue& b)
{
    return a.present == b.present && (!a.present || (a.type == b.type && a.data == b.data));
}

// Whether a change from `old` to `now` is reported to this registration.
bool Reported(const Registration& r, const plat::RegistryValue& old, const plat::RegistryValue& now)
{
    if (Same(old, now)) return false;
    if (!r.has_condition) return true;
    const DWORD mask = r.mask ? r.mask : 0xFFFFFFFFu;
    switch (r.type) {
    case REG_CT_ANYCHANGE:
        // Text and binary values have no bits to mask: any change counts.
        if ((now.present && !IsDword(now)) || (old.present && !IsDword(old))) return true;
        return ((AsDword(old) ^ AsDword(now)) & mask) != 0;
    case REG_CT_EQUAL:
    case REG_CT_NOT_EQUAL: {
        bool equal;
        if (r.target_is_text)
            equal = (!now.present || IsText(now.type)) && AsText(now) == r.target_text;
        else
            equal = (!now.present || IsDword(now)) && (AsDword(now) & mask) == (r.target_dword & mask);
        return r.type == REG_CT_EQUAL ? equal : !equal;
    }
    default: return false;
    }
}

void ReceiveLoop(int fd);
void ReceiveWhileWaiting(int fd);

// Whether the socket file at b.address is still the one b.fd is bound to (the device folder may
// have been removed and made again).
bool OwnSocketFile(const Broker& b)
{
    struct stat st {};
    return stat(b.address.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == b.socket_dev &&
           st.st_ino == b.socket_ino;
}

// Ends the receiving threads before the process's static objects go: a thread still
// delivering a change would otherwise reach the window and device state being destroyed.
void StopReceivingAtExit()
{
    Broker& b = TheBroker();
    std::unique_lock<std::mutex> lock(b.mutex);
    if (b.pid != getpid()) return;  // a child after fork() has no receiving thread
    b.exiting = true;
    if (b.fd >= 0) shutdown(b.fd, SHUT_RDWR);
    b.ended.wait_for(lock, std::chrono::seconds(5), [&] { return b.receiving == 0; });
}

// Binds this process's socket and marker; the caller holds the lock.
HRESULT EnsureListening(Broker& b)
{
    const pid_t pid = getpid();
    const unsigned generation = plat::DeviceGeneration();
    if (b.pid != pid || b.generation != generation) {
        // A new device, or a child after fork(): registrations made before do not carry over.
        b.registrations.clear();
        if (b.pid != pid) b.receiving = 0;  // threads do not survive fork()
        const std::string address = plat::RegistryNotifySocketPath(pid);
        const bool own = b.pid == pid && b.fd >= 0 && OwnSocketFile(b);
        if (own && b.address == address) {
            // The same device again: keep the socket and its thread.
        } else {
            if (b.pid == pid && !b.marker.empty()) {
                unlink(b.marker.c_str());
                plat::NoteRegistryListenersChanged();
            }
            b.marker.clear();
            if (own) unlink(b.address.c_str());
            if (b.fd >= 0) {
                // Our own receiving thread closes its socket once shut down; a socket inherited
                // across fork() is shared with the parent and only closed here.
                if (b.pid == pid)
                    shutdown(b.fd, SHUT_RDWR);
                else
                    close(b.fd);
            }
            b.fd = -1;
            b.thread_started = false;
        }
        b.pid = pid;
        b.generation = generation;
    }
    if (b.fd < 0) {
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return E_FAIL;
        if (!plat::BindRegistryNotifySocket(fd, pid)) {
            close(fd);
            return E_FAIL;
        }
        int size = 1 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
        b.fd = fd;
        b.address = plat::RegistryNotifySocketPath(pid);
        struct stat st {};
        stat(b.address.c_str(), &st);
        b.socket_dev = st.st_dev;
        b.socket_ino = st.st_ino;
    }
    if (!b.thread_started) {
        static bool stop_registered = false;
        if (!stop_registered) stop_registered = std::atexit(StopReceivingAtExit) == 0;
        // The threads in a message loop take reports from the socket from now on. Left to the
        // receiving thread's first run, a report could wait unseen until then, with the thread
        // it is for counted as idle, and a late first run could take the place of a newer
        // device's socket.
        plat::SetMessageWaitSource(b.fd, ReceiveWhileWaiting);
        std::thread(ReceiveLoop, b.fd).detach();
        b.thread_started = true;
        ++b.receiving;
    }
    if (b.marker.empty()) {
        const std::string dir = plat::RegistryNotifyDir();
        const std::string marker = dir + "/" + std::to_string(pid);
        int mfd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mfd < 0) return E_FAIL;
        close(mfd);
        b.marker = marker;
        plat::NoteRegistryListenersChanged();
    }
    return S_OK;
}

void DropMarkerIfIdle(Broker& b)
{
    if (b.registrations.empty() && !b.marker.empty() && b.pid == getpid()) {
        unlink(b.marker.c_str());
        b.marker.clear();
        plat::NoteRegistryListenersChanged();
    }
}

struct Post {
    uint64_t id;
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

void Deliver(const plat::RegistryChange& change, int fd)
{
    Broker& b = TheBroker();
    std::vector<Post> posts;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        if (b.fd != fd || b.exiting) return;  // the socket of an earlier device, or exiting
        plat::RegistryValue now;
        bool have_now = false;
        for (auto& [id, r] : b.registrations) {
            if (r.root != change.root || r.key_fold != change.key_fold || r.value_fold != change.value_fold) continue;
            if (change.sequence <= r.sequence) continue;  // already seen (or older than the registration)
            if (!have_now) {
                if (change.deleted) {
                    now = plat::RegistryValue{};
                } else if (!change.data_omitted) {
                    now.present = true;
                    now.type = change.type;
                    now.data = change.data;
                } else {
                    uint64_t ignored = 0;
                    HKEY root = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(change.root)));
                    plat::ReadRegistryValue(root, change.key_fold, change.value_fold, &now, &ignored);
                }
                have_now = true;
            }
            bool report = Reported(r, r.old, now);
            r.old = now;
            r.sequence = change.sequence;
            if (report)
                posts.push_back({id, r.hwnd, r.msg, WPARAM(IsDword(now) ? AsDword(now) : 0), LPARAM(r.user_data)});
        }
    }
    std::vector<uint64_t> dead;
    for (const Post& p : posts) {
        if (!IsWindow(p.hwnd) || !PostMessageW(p.hwnd, p.msg, p.wparam, p.lparam)) {
            if (!IsWindow(p.hwnd)) dead.push_back(p.id);
        }
    }
    if (!dead.empty()) {
        std::lock_guard<std::mutex> lock(b.mutex);
        for (uint64_t id : dead) b.registrations.erase(id);
        DropMarkerIfIdle(b);
    }
}

// One report is taken and delivered at a time, by the receiving thread or by a thread of the
// process waiting in its message loop (whichever runs first), so reports are delivered in
// the order they were sent.
std::mutex g_receive;

enum class Received {
    kNothing,  // nothing waiting
    kOne,
    kClosed,  // the socket was shut down
};

constexpr size_t kReceiveBuffer = 256 * 1024;

// Room for the largest report, left unfilled: only the pages that reports reach are ever
// touched, where a filled buffer takes a page fault for each of its 64 pages up front.
struct ReportBuffer {
    std::unique_ptr<BYTE[]> bytes{new BYTE[kReceiveBuffer]};
};

// Takes one waiting report and delivers it; the caller holds g_receive.
Received ReceiveOne(int fd, ReportBuffer& buffer)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        iovec io{buffer.bytes.get(), kReceiveBuffer};
        msghdr mh{};
        mh.msg_iov = &io;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof(control);
        ssize_t n = recvmsg(fd, &mh, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Received::kNothing : Received::kClosed;
        if (n == 0) {
            // Shut down for a device switch (or a stray empty datagram, which carries nothing).
            Broker& b = TheBroker();
            std::lock_guard<std::mutex> lock(b.mutex);
            return b.fd == fd && !b.exiting ? Received::kOne : Received::kClosed;
        }
        // Only the device's owner can reach the socket; reports of any other user would not
        // count either.
        const ucred* cred = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
                cred = reinterpret_cast<ucred*>(CMSG_DATA(c));
        if (!cred || cred->uid != getuid()) return Received::kOne;
        plat::RegistryChange change;
        if (plat::DecodeRegistryChange(buffer.bytes.get(), size_t(n), &change)) Deliver(change, fd);
        return Received::kOne;
    }
}

constexpr useconds_t kDeferUs = 2000;
// The receiving thread's name, as the process's task list shows it.
constexpr char kReceiveThreadName[] = "regnotify";

// A thread in its message loop found the socket readable: it delivers what waits.
void ReceiveWhileWaiting(int fd)
{
    thread_local ReportBuffer buffer;
    std::lock_guard<std::mutex> receiving(g_receive);
    {
        Broker& b = TheBroker();
        std::lock_guard<std::mutex> lock(b.mutex);
        if (b.fd != fd || b.exiting) return;
    }
    while (ReceiveOne(fd, buffer) == Received::kOne) {}
}

void ReceiveLoop(int fd)
{
    struct Ending {
        ~Ending()
        {
            Broker& b = TheBroker();
            std::lock_guard<std::mutex> lock(b.mutex);
            if (b.receiving > 0) --b.receiving;
            b.ended.notify_all();
        }
    } ending;
    ReportBuffer buffer;
    pthread_setname_np(pthread_self(), kReceiveThreadName);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Shut down (a device switch or the process's end): a datagram socket then stays
            // readable with nothing to read, so the thread delivers what was left and ends.
            std::lock_guard<std::mutex> receiving(g_receive);
            while (ReceiveOne(fd, buffer) == Received::kOne) {}
            break;
        }
        // A thread waiting in its message loop was woken by the same report: it takes it, with
        // no hand-over between threads. This thread takes what that one leaves (it may have
        // been busy with something else).
        if ((p.revents & POLLIN) && plat::MessageWaitSourceWatched()) usleep(kDeferUs);
        Received got;
        {
            std::lock_guard<std::mutex> receiving(g_receive);
            got = ReceiveOne(fd, buffer);
        }
        if (got == Received::kClosed) break;
    }
    std::lock_guard<std::mutex> receiving(g_receive);
    Broker& b = TheBroker();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The socket of a new device has a thread of its own, which says so itself.
    if (b.fd == fd || b.fd < 0) plat::SetMessageWaitSource(-1, nullptr);
    if (b.fd == fd) {
        b.fd = -1;
        b.thread_started = false;
        if (!b.marker.empty()) {
            unlink(b.marker.c_str());
            plat::NoteRegistryListenersChanged();
        }
        b.marker.clear();
    }
    close(fd);
}

HKEY RootOf(HKEY key, bool* ok)
{
    const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(key);
    *ok = v == ULONG_PTR(HKEY_LOCAL_MACHINE) || v == ULONG_PTR(HKEY_CURRENT_USER) || v == ULONG_PTR(HKEY_CLASSES_ROOT);
    return key;
}

std::u16string Text(LPCWSTR s)
{
    std::u16string out;
    if (s)
        while (*s) out += *s++;
    return out;
}

// Drops registrations whose window is gone; the caller holds the lock.
void SweepDeadWindows(Broker& b)
{
    for (auto it = b.registrations.begin(); it != b.registrations.end();) {
        if (!IsWindow(it->second.hwnd))
            it = b.registrations.erase(it);
        else
            ++it;
    }
}

}  // namespace

HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd, UINT msg, DWORD dwUserData,
                             NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify)
{
    if (!phNotify) return E_INVALIDARG;
    *phNotify = nullptr;
    bool predefined = false;
    HKEY root = RootOf(hKey, &predefined);
    if (!predefined || !IsWindow(hWnd)) return E_INVALIDARG;
    if (pCondition && pCondition->ctComparisonType != REG_CT_ANYCHANGE &&
        pCondition->ctComparisonType != REG_CT_EQUAL && pCondition->ctComparisonType != REG_CT_NOT_EQUAL)
        return E_NOTIMPL;

    Registration r;
    r.root = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(root));
    r.key_fold = plat::FoldKeyPath(Text(pszSubKey));
    r.value_fold = plat::FoldName(Text(pszValueName));
    r.hwnd = hWnd;
    r.msg = msg;
    r.user_data = dwUserData;

    Broker& b = TheBroker();
    std::lock_guard<std::mutex> lock(b.mutex);
    HRESULT hr = EnsureListening(b);
    if (FAILED(hr)) return hr;
    SweepDeadWindows(b);
    // Listening first, then the read: a change committed after the read is reported, one
    // committed before it is already in `old`.
    LONG rc = plat::ReadRegistryValue(root, r.key_fold, r.value_fold, &r.old, &r.sequence);
    if (rc != ERROR_SUCCESS) {
        DropMarkerIfIdle(b);
        return HRESULT_FROM_WIN32(DWORD(rc));
    }
    if (pCondition) {
        r.has_condition = true;
        r.type = pCondition->ctComparisonType;
        r.mask = pCondition->dwMask;
        if (r.type != REG_CT_ANYCHANGE) {
            // The union does not say which member was set. A DWORD target read as a pointer
            // lands in the lowest 64 KiB, which Linux never maps: such a target stays a number
            // even when the value is a text now (another process may have changed its type).
            const bool pointer = reinterpret_cast<ULONG_PTR>(pCondition->TargetValue.psz) >= 0x10000;
            r.target_is_text = pointer && (r.old.present ? IsText(r.old.type) : r.mask == 0);
            if (r.target_is_text)
                r.target_text = Text(pCondition->TargetValue.psz);
            else
                r.target_dword = pCondition->TargetValue.dw;
        }
    }
    const uint64_t id = b.next_id++;
    b.registrations.emplace(id, std::move(r));
    *phNotify = reinterpret_cast<HREGNOTIFY>(static_cast<ULONG_PTR>(id));
    return S_OK;
}

HRESULT RegistryCloseNotification(HREGNOTIFY hNotify)
{
    Broker& b = TheBroker();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.pid != getpid()) return E_INVALIDARG;
    const uint64_t id = reinterpret_cast<ULONG_PTR>(hNotify);
    if (!id || !b.registrations.erase(id)) return E_INVALIDARG;
    DropMarkerIfIdle(b);
    return S_OK;
}

namespace plat {

// Live registrations of this process (tests and the device tool).
size_t BrokerRegistrationCount()
{
    Broker& b = TheBroker();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.pid == getpid() && b.generation == DeviceGeneration() ? b.registrations.size() : 0;
}

}  // namespace plat
