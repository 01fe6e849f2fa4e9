// Change reports: encoding and delivery to every process that holds broker registrations.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/registry.h"

namespace plat {
namespace {

constexpr uint32_t kMagic = 0x48435244;  // "DRCH"
constexpr size_t kMaxCarriedData = 32 * 1024;
constexpr int kSendWaitMs = 500;

void Put32(std::vector<BYTE>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(BYTE(v >> (8 * i)));
}

void Put64(std::vector<BYTE>* out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out->push_back(BYTE(v >> (8 * i)));
}

void PutText(std::vector<BYTE>* out, const std::u16string& s)
{
    Put32(out, uint32_t(s.size()));
    for (char16_t c : s) {
        out->push_back(BYTE(c));
        out->push_back(BYTE(c >> 8));
    }
}

struct Reader {
    const BYTE* p;
    size_t left;
    bool ok = true;

    uint64_t get(int bytes)
    {
        if (left < size_t(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
        p += bytes;
        left -= bytes;
        return v;
    }
    std::u16string text()
    {
        uint64_t n = get(4);
        if (!ok || n > left / 2) {
            ok = false;
            return {};
        }
        std::u16string s(n, u'\0');
        for (auto& c : s) c = char16_t(get(2));
        return s;
    }
};

}  // namespace

std::string RegistryNotifyDir() { return DeviceDir() + "/run/notify"; }

std::string RegistryNotifySocketPath(int pid) { return RegistryNotifyDir() + "/" + std::to_string(pid) + ".sock"; }

namespace {

// Runs `op` on the socket address of a process's change socket. A path too long for a socket
// address is reached through a descriptor of its folder.
template <typename Op>
int WithNotifyAddress(int pid, Op op)
{
    std::string path = RegistryNotifySocketPath(pid);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    int dir = -1;
    if (path.size() >= sizeof sa.sun_path) {
        dir = open(RegistryNotifyDir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return -1;
        path = "/proc/self/fd/" + std::to_string(dir) + "/" + std::to_string(pid) + ".sock";
    }
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    const int rc = op(reinterpret_cast<sockaddr*>(&sa), socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1));
    const int saved = errno;
    if (dir >= 0) close(dir);
    errno = saved;
    return rc;
}

}  // namespace

bool ConnectRegistryNotifySocket(int fd, int pid)
{
    return WithNotifyAddress(pid, [fd](const sockaddr* sa, socklen_t len) { return connect(fd, sa, len); }) == 0;
}

namespace {

// Removes the sockets of processes that ended without registrations (writers remove the others
// with their markers).
void SweepDeadSockets(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || !end || std::strcmp(end, ".sock") != 0 || pid == getpid()) continue;
        if (probe >= 0 && !ConnectRegistryNotifySocket(probe, int(pid)) && errno == ECONNREFUSED)
            unlink((dir + "/" + e->d_name).c_str());
    }
    if (probe >= 0) close(probe);
    closedir(d);
}

}  // namespace

bool BindRegistryNotifySocket(int fd, int pid)
{
    const std::string dir = RegistryNotifyDir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    SweepDeadSockets(dir);
    // A socket left by a dead process of the same id is in the way.
    unlink(RegistryNotifySocketPath(pid).c_str());
    const bool bound = WithNotifyAddress(pid, [fd](const sockaddr* sa, socklen_t len) {
                           if (bind(fd, sa, len) != 0) return -1;
                           return chmod(reinterpret_cast<const sockaddr_un*>(sa)->sun_path, 0600);
                       }) == 0;
    if (bound) NoteRegistryListenersChanged();
    return bound;
}

std::vector<BYTE> EncodeRegistryChange(const RegistryChange& change)
{
    std::vector<BYTE> out;
    Put32(&out, kMagic);
    Put32(&out, change.root);
    Put64(&out, change.sequence);
    const bool omit = change.data.size() > kMaxCarriedData;
    out.push_back(BYTE((change.deleted ? 1 : 0) | (omit ? 2 : 0)));
    Put32(&out, change.type);
    PutText(&out, change.key_fold);
    PutText(&out, change.value_fold);
    Put32(&out, omit ? 0 : uint32_t(change.data.size()));
    if (!omit) out.insert(out.end(), change.data.begin(), change.data.end());
    return out;
}

bool DecodeRegistryChange(const BYTE* bytes, size_t size, RegistryChange* change)
{
    Reader r{bytes, size};
    if (r.get(4) != kMagic || !r.ok) return false;
    RegistryChange c;
    c.root = uint32_t(r.get(4));
    c.sequence = r.get(8);
    uint64_t flags = r.get(1);
    c.deleted = flags & 1;
    c.data_omitted = flags & 2;
    c.type = DWORD(r.get(4));
    c.key_fold = r.text();
    c.value_fold = r.text();
    uint64_t n = r.get(4);
    if (!r.ok || n != r.left) return false;
    c.data.assign(r.p, r.p + n);
    *change = std::move(c);
    return true;
}

namespace {

// A count in the notify folder ("listeners.count", mapped shared) that grows whenever a marker or a
// socket of the folder comes or goes: writers keep the set of listeners and their connected
// sockets, and read the folder again only when the count moved.
class ListenerCount {
public:
    // The count for the folder, null when it cannot be had (then every write lists the folder).
    std::atomic<uint64_t>* Get(const std::string& dir, bool create)
    {
        const std::string path = dir + "/listeners.count";
        struct stat st {};
        if (map_ && path == path_ && stat(path.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
            return map_;
        Unmap();
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) return nullptr;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_size < 8 && ftruncate(fd, 8) != 0)) {
            close(fd);
            return nullptr;
        }
        void* p = mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED) return nullptr;
        map_ = static_cast<std::atomic<uint64_t>*>(p);
        path_ = path;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        return map_;
    }

private:
    void Unmap()
    {
        if (map_) munmap(map_, 8);
        map_ = nullptr;
        path_.clear();
    }
    std::atomic<uint64_t>* map_ = nullptr;
    std::string path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the count is shared between processes");

std::mutex g_count_mutex;
ListenerCount& Count()
{
    static auto* count = new ListenerCount;  // used until exit
    return *count;
}

void BumpListenerCount(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(g_count_mutex);
    if (auto* count = Count().Get(dir, true)) count->fetch_add(1);
}

struct Listener {
    int pid = 0;
    int fd = -1;  // connected to the process's socket
};

// The listeners as a writer last found them.
struct ListenerSet {
    pid_t owner = 0;  // the process that made it (a child after fork() lists again)
    std::string dir;
    bool valid = false;
    uint64_t count = 0;
    std::vector<Listener> listeners;

    void Clear()
    {
        if (owner == getpid())
            for (auto& l : listeners) close(l.fd);
        listeners.clear();
        valid = false;
    }
};

void RemoveListener(const std::string& dir, int pid)
{
    unlink((dir + "/" + std::to_string(pid)).c_str());
    unlink(RegistryNotifySocketPath(pid).c_str());
}

// Lists the marked processes of the folder and connects a socket to each.
void ListListeners(const std::string& dir, ListenerSet* set)
{
    set->Clear();
    set->owner = getpid();
    set->dir = dir;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    bool removed = false;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || !end || *end) continue;
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (!ConnectRegistryNotifySocket(fd, int(pid))) {
            // Nobody listens there any more: the process is gone.
            if (errno == ECONNREFUSED || errno == ENOENT) {
                RemoveListener(dir, int(pid));
                removed = true;
            }
            close(fd);
            continue;
        }
        set->listeners.push_back({int(pid), fd});
    }
    closedir(d);
    if (removed) BumpListenerCount(dir);
}

// Sends the packet to one listener; false when the process is gone.
bool SendTo(const Listener& l, const std::vector<BYTE>& packet)
{
    bool reconnected = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t sent = send(l.fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return true;
        if (errno == ECONNREFUSED && !reconnected) {
            // The socket this one was connected to is closed; the process may have bound a new
            // one in its place.
            reconnected = true;
            if (ConnectRegistryNotifySocket(l.fd, l.pid)) continue;
            return !(errno == ECONNREFUSED || errno == ENOENT);
        }
        if (errno == ECONNREFUSED) return false;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return true;
        // The receiver's queue is full: give it a moment to drain.
        pollfd p{l.fd, POLLOUT, 0};
        poll(&p, 1, kSendWaitMs);
    }
    return true;
}

}  // namespace

void NoteRegistryListenersChanged() { BumpListenerCount(RegistryNotifyDir()); }

void BroadcastRegistryChange(const RegistryChange& change)
{
    static std::mutex mutex;
    static auto* set = new ListenerSet;  // used until exit
    std::lock_guard<std::mutex> lock(mutex);
    const std::string dir = RegistryNotifyDir();
    uint64_t count = 0;
    bool counted = false;
    {
        std::lock_guard<std::mutex> count_lock(g_count_mutex);
        if (auto* c = Count().Get(dir, false)) {
            count = c->load();
            counted = true;
        }
    }
    // The count is read before the folder: a listener that comes after the read moves it, and
    // the next write lists the folder again. One that came before is in the list.
    if (!counted || !set->valid || set->owner != getpid() || set->dir != dir || set->count != count) {
        ListListeners(dir, set);
        set->valid = counted;
        set->count = count;
    }
    if (set->listeners.empty()) return;
    const std::vector<BYTE> packet = EncodeRegistryChange(change);
    bool removed = false;
    for (auto it = set->listeners.begin(); it != set->listeners.end();) {
        if (SendTo(*it, packet)) {
            ++it;
            continue;
        }
        RemoveListener(dir, it->pid);
        close(it->fd);
        it = set->listeners.erase(it);
        removed = true;
    }
    if (removed) BumpListenerCount(dir);
}

}  // namespace plat
