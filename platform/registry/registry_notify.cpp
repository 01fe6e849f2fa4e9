// Change reports: encoding and delivery to every process that holds broker registrations.
#include <dirent.h>
#include <errno.h>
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

std::string RegistryNotifyAddress(int pid)
{
    struct stat st {};
    stat(DeviceDir().c_str(), &st);
    std::string name(1, '\0');
    name +=
        "dorvane-registry/" + std::to_string(st.st_dev) + "/" + std::to_string(st.st_ino) + "/" + std::to_string(pid);
    return name;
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
        const std::string address = RegistryNotifyAddress(int(pid));
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::memcpy(sa.sun_path, address.data(), address.size());
        socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + address.size());
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
            // Nobody listens there any more: the process is gone.
            if (errno == ECONNREFUSED || errno == ENOENT) unlink((dir + "/" + e->d_name).c_str());
            continue;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            ssize_t sent = send(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0) break;
            if (errno == ECONNREFUSED) {
                unlink((dir + "/" + e->d_name).c_str());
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
