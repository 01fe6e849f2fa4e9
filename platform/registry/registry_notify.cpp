// Change reports: encoding and delivery to every process that holds broker registrations.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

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
    return WithNotifyAddress(pid, [fd](const sockaddr* sa, socklen_t len) {
               if (bind(fd, sa, len) != 0) return -1;
               return chmod(reinterpret_cast<const sockaddr_un*>(sa)->sun_path, 0600);
           }) == 0;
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

void BroadcastRegistryChange(const RegistryChange& change)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string dir = RegistryNotifyDir();
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const std::vector<BYTE> packet = EncodeRegistryChange(change);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    while (fd >= 0) {
        dirent* e = readdir(d);
        if (!e) break;
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || !end || *end) continue;
        if (!ConnectRegistryNotifySocket(fd, int(pid))) {
            // Nobody listens there any more: the process is gone.
            if (errno == ECONNREFUSED || errno == ENOENT) {
                unlink((dir + "/" + e->d_name).c_str());
                unlink(RegistryNotifySocketPath(int(pid)).c_str());
            }
            continue;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            ssize_t sent = send(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0) break;
            if (errno == ECONNREFUSED) {
                unlink((dir + "/" + e->d_name).c_str());
                unlink(RegistryNotifySocketPath(int(pid)).c_str());
                break;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) break;
            // The receiver's queue is full: give it a moment to drain.
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, kSendWaitMs);
        }
    }
    if (fd >= 0) close(fd);
    closedir(d);
}

}  // namespace plat
