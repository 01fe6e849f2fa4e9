#include "change_marks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace plat::registry {
namespace {

// The file: a header, then the slots' marks, 8 bytes each.
constexpr char kMagic[8] = {'D', 'v', 'R', 'g', 'M', 'r', 'k', '1'};
constexpr size_t kHeaderBytes = 64;
constexpr size_t kFileBytes = kHeaderBytes + ChangeMarks::kSlots * sizeof(uint64_t);

struct Header {
    char magic[8];
    uint32_t slots;
};

static_assert(std::atomic_ref<uint64_t>::is_always_lock_free, "marks are shared between processes");

// An even number to start every mark of a new file at, unlike any an earlier file held: a
// process that still knew marks of that one can match none of these.
uint64_t NewBase()
{
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != ssize_t(sizeof r))
        r = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull ^
            uint64_t(getpid());
    return (r >> 16) & ~uint64_t(1);  // room to grow for ever
}

bool WriteAll(int fd, const void* data, size_t size, off_t at)
{
    const char* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = pwrite(fd, p, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// Lays out a file that is new or not one of ours, every block written (a full disk fails here
// rather than at a later store into the map), the header last.
bool LayOut(int fd)
{
    std::vector<uint64_t> marks(ChangeMarks::kSlots, NewBase());
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.slots = ChangeMarks::kSlots;
    char head[kHeaderBytes] = {};
    std::memcpy(head, &header, sizeof header);
    char blank[kHeaderBytes] = {};
    return WriteAll(fd, blank, sizeof blank, 0) &&
           WriteAll(fd, marks.data(), marks.size() * sizeof marks[0], kHeaderBytes) &&
           ftruncate(fd, off_t(kFileBytes)) == 0 && WriteAll(fd, head, sizeof head, 0);
}

bool LaidOut(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size != off_t(kFileBytes)) return false;
    Header header{};
    return pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) &&
           std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.slots == ChangeMarks::kSlots;
}

}  // namespace

bool ChangeMarks::Attach(const std::string& path, std::string* error)
{
    Detach();
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
        return false;
    };
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return fail("cannot open");
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (error) *error = path + " is not a regular file";
        return false;
    }
    // Laid out once, by whichever process comes first; the others wait for it here.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return fail("cannot lock");
        }
    }
    bool ready = LaidOut(fd) || LayOut(fd);
    void* map = ready ? mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    const int saved = errno;
    // The map keeps the file open: the lock goes now, not with the map.
    flock(fd, LOCK_UN);
    close(fd);
    errno = saved;
    if (!ready) return fail("cannot lay out");
    if (map == MAP_FAILED) return fail("cannot map");
    map_ = map;
    slots_ = reinterpret_cast<uint64_t*>(static_cast<char*>(map) + kHeaderBytes);
    return true;
}

void ChangeMarks::Detach()
{
    if (map_) munmap(map_, kFileBytes);
    map_ = nullptr;
    slots_ = nullptr;
}

uint32_t ChangeMarks::SlotOf(uint32_t root, const std::u16string& path_fold)
{
    // FNV-1a over the root and the path's characters.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint32_t v) {
        h ^= v;
        h *= 0x100000001b3ull;
    };
    mix(root);
    for (char16_t c : path_fold) mix(c);
    return uint32_t((h ^ (h >> 32)) % kSlots);
}

bool ChangeMarks::Settled(uint32_t slot, uint64_t* mark) const
{
    if (!slots_) return false;
    // After whatever the caller read before: the end of a read is told after the read itself.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const uint64_t v = std::atomic_ref<uint64_t>(slots_[slot]).load(std::memory_order_seq_cst);
    if (v & 1) return false;
    *mark = v;
    return true;
}

uint64_t ChangeMarks::Begin(uint32_t slot)
{
    if (!slots_) return 0;
    std::atomic_ref<uint64_t> mark(slots_[slot]);
    uint64_t v = mark.load(std::memory_order_seq_cst);
    // From settled to changing; one left changing by a writer that died is moved on all the
    // same, so that its late End (were it alive) cannot settle this change.
    while (!mark.compare_exchange_weak(v, (v & 1) ? v + 2 : v + 1, std::memory_order_seq_cst)) {}
    // Seen changing before anything that the commit writes is seen.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return (v & 1) ? v + 2 : v + 1;
}

void ChangeMarks::End(uint32_t slot, uint64_t begun)
{
    if (!slots_) return;
    // Settles the slot unless a later writer has begun on it since: that one settles it.
    uint64_t expected = begun;
    std::atomic_ref<uint64_t>(slots_[slot]).compare_exchange_strong(expected, begun + 1, std::memory_order_seq_cst);
}

}  // namespace plat::registry
