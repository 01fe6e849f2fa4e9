// The device directory, its layout and settings, and device paths on its file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "kernel_internal.h"
#include "plat/device.h"
#include "plat/text.h"
#include "windows.h"

namespace {

constexpr const char* kFormatFile = "device.version";
constexpr int kFormatVersion = 1;

std::mutex g_lock;
std::string g_dir;
bool g_dir_set = false;
std::atomic<unsigned> g_generation{1};
unsigned g_ensured_generation = 0;

std::string DefaultDir()
{
    const char* env = std::getenv("DORVANE_DEVICE");
    std::string dir = env && *env ? env : "device";
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    return ec ? dir : abs.lexically_normal().string();
}

// Narrows an entry of this user to its owner's permissions.
void OwnerOnly(const std::string& path, const struct stat& st)
{
    if (st.st_uid == geteuid() && (st.st_mode & 077) && !S_ISLNK(st.st_mode)) chmod(path.c_str(), st.st_mode & 0700);
}

// A folder of the device: made for its owner alone, or narrowed to its owner when an earlier
// build made it open to others.
bool MakeDir(const std::string& path, std::string* error)
{
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            OwnerOnly(path, st);
            return true;
        }
        if (error) *error = path + " exists and is not a directory";
        return false;
    }
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

// Narrows the files of a folder (not its sub-folders' contents) to their owner.
void OwnerOnlyEntries(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        const std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) OwnerOnly(path, st);
    }
    closedir(d);
}

// Lays out the device; `narrow` also narrows an older device's folders and files to their owner
// (once per process and device: programs ensure the layout often).
bool EnsureLayout(const std::string& dir, std::string* error, bool narrow)
{
    // The folders above the device are the user's business; the device itself is private.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), ec);
    if (!MakeDir(dir, error)) return false;
    std::string version_path = dir + "/" + kFormatFile;
    std::ifstream in(version_path);
    if (in) {
        int version = 0;
        in >> version;
        if (version != kFormatVersion) {
            if (error)
                *error = "device " + dir + " has format " + std::to_string(version) + ", this build reads format " +
                         std::to_string(kFormatVersion);
            return false;
        }
    } else {
        const std::string text = std::to_string(kFormatVersion) + "\n";
        if (!plat::WriteFileAtomically(version_path, text.data(), text.size(), false, error)) return false;
    }
    if (!MakeDir(dir + "/fs", error) || !MakeDir(dir + "/fs/windows", error) || !MakeDir(dir + "/run", error))
        return false;
    if (narrow) {
        OwnerOnlyEntries(dir);
        OwnerOnlyEntries(dir + "/run");
    }
    return true;
}

}  // namespace

namespace plat {

const std::string& DeviceDir()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_dir_set) {
        g_dir = DefaultDir();
        g_dir_set = true;
    }
    if (g_ensured_generation != g_generation) {
        g_ensured_generation = g_generation;
        EnsureLayout(g_dir, nullptr, true);
    }
    return g_dir;
}

void SetDeviceDir(const std::string& dir)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    g_dir = ec ? dir : abs.lexically_normal().string();
    g_dir_set = true;
    ++g_generation;
}

unsigned DeviceGeneration() { return g_generation; }

bool EnsureDevice(std::string* error)
{
    std::string dir;
    bool first;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_dir_set) {
            g_dir = DefaultDir();
            g_dir_set = true;
        }
        dir = g_dir;
        first = g_ensured_generation != g_generation;
        g_ensured_generation = g_generation;
    }
    return EnsureLayout(dir, error, first);
}

// ---- Device paths ----

namespace {

bool ValidNameChar(char16_t c)
{
    return c >= 0x20 && c != '<' && c != '>' && c != ':' && c != '"' && c != '|' && c != '?' && c != '*';
}

bool SameNameNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (towlower(a[i]) != towlower(b[i])) return false;
    return true;
}

}  // namespace

bool SplitDevicePath(const WCHAR* device_path, std::vector<std::u16string>* parts, bool wildcard_last)
{
    parts->clear();
    if (!device_path) return false;
    size_t len = wcsnlen(device_path, MAX_PATH + 1);
    if (len > MAX_PATH - 1) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::vector<std::u16string> raw;
    std::u16string cur;
    for (size_t i = 0; i <= len; ++i) {
        char16_t c = i < len ? device_path[i] : u'\\';
        if (c == u'\\' || c == u'/') {
            raw.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::u16string& p = raw[i];
        bool last = i + 1 == raw.size();
        if (p.empty() || p == u".") continue;
        if (p == u"..") {
            if (!parts->empty()) parts->pop_back();
            continue;
        }
        for (char16_t c : p) {
            if (!ValidNameChar(c) && !(wildcard_last && last && (c == '*' || c == '?'))) {
                SetLastError(ERROR_INVALID_NAME);
                return false;
            }
        }
        parts->push_back(p);
    }
    return true;
}

std::string FsRoot() { return DeviceDir() + "/fs"; }

bool LinkStaysInside(const std::string& link)
{
    char* fs = realpath(FsRoot().c_str(), nullptr);
    char* target = realpath(link.c_str(), nullptr);
    bool inside = false;
    if (fs && target) {
        const size_t n = std::strlen(fs);
        inside = std::strncmp(target, fs, n) == 0 && (target[n] == '/' || target[n] == 0);
    }
    std::free(fs);
    std::free(target);
    return inside;
}

// The names found by case-blind matching, per folder: a ringtone's path is resolved at every
// ring, and reading the folder again each time is most of it. An entry is used only while the
// name it gives still exists; any existing match is as good as another.
class FoundNames {
public:
    std::string Find(const std::string& folder, const std::u16string& name)
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = names_.find(Key(folder, name));
        return it == names_.end() ? std::string() : it->second;
    }
    void Keep(const std::string& folder, const std::u16string& name, const std::string& found)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (names_.size() >= kKept) names_.clear();
        names_[Key(folder, name)] = found;
    }

private:
    static constexpr size_t kKept = 256;
    static std::string Key(const std::string& folder, const std::u16string& name)
    {
        std::u16string lower(name);
        for (char16_t& c : lower) c = char16_t(towlower(c));
        return folder + '/' + WideToUtf8(lower.data(), lower.size());
    }
    std::mutex lock_;
    std::map<std::string, std::string> names_;
};

FoundNames& Found()
{
    static FoundNames* names = new FoundNames;  // used until exit
    return *names;
}

// The entry of `folder` whose name matches `name` but for case, empty when none does.
std::string MatchNoCase(const std::string& folder, const std::u16string& name)
{
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            if (SameNameNoCase(Utf8ToWide(e->d_name), name)) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

bool ResolveParts(const std::vector<std::u16string>& parts, size_t count, std::string* out)
{
    std::string host = FsRoot();
    struct stat st;
    // fs/ itself must be the device's own folder, not a way out.
    if (lstat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    bool matching = true;
    for (size_t i = 0; i < count; ++i) {
        std::string name = WideToUtf8(parts[i].data(), parts[i].size());
        if (matching) {
            bool exists = lstat((host + "/" + name).c_str(), &st) == 0;
            if (!exists) {
                std::string found = Found().Find(host, parts[i]);
                exists = !found.empty() && lstat((host + "/" + found).c_str(), &st) == 0;
                if (!exists) {
                    found = MatchNoCase(host, parts[i]);
                    exists = !found.empty() && lstat((host + "/" + found).c_str(), &st) == 0;
                    if (exists) Found().Keep(host, parts[i], found);
                }
                if (exists) name = found;
            }
            // Symbolic links are followed only while they stay inside fs/.
            if (exists && S_ISLNK(st.st_mode) && !LinkStaysInside(host + "/" + name)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            matching = exists;
        }
        host += "/" + name;
    }
    *out = std::move(host);
    return true;
}

bool ResolveDevicePath(const WCHAR* device_path, std::string* host_path)
{
    std::vector<std::u16string> parts;
    if (!SplitDevicePath(device_path, &parts, false)) {
        if (!device_path) SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return ResolveParts(parts, parts.size(), host_path);
}

// ---- Whole files ----

int OpenSaveTemporary(const std::string& path, std::string* tmp)
{
    static std::atomic<unsigned> count{0};
    *tmp = path + "." + std::to_string(getpid()) + "." + std::to_string(count++) + ".tmp";
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = open(tmp->c_str(), kFlags, 0600);
    // A leftover of an ended process that had this process id: unlink removes it (a link, not
    // what it points to), and the file is made anew.
    if (fd < 0 && errno == EEXIST && unlink(tmp->c_str()) == 0) fd = open(tmp->c_str(), kFlags, 0600);
    return fd;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, bool durable, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) *error = what + " " + path + ": " + std::strerror(errno);
        return false;
    };
    std::string tmp;
    int fd = OpenSaveTemporary(path, &tmp);
    if (fd < 0) return fail("cannot write");
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    int err = done == size ? 0 : errno ? errno : EIO;
    if (!err && durable && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (!err) return true;
    unlink(tmp.c_str());
    errno = err;
    return fail("cannot write");
}

bool EnsurePrivateFile(const std::string& path)
{
    // An existing file is never opened here: closing a descriptor of it would drop every POSIX
    // lock this process holds on it, which a database open in this process relies on.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != EEXIST) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) OwnerOnly(path, st);
    return true;
}

// ---- Settings ----

namespace {

struct SettingsCache {
    std::mutex lock;
    unsigned generation = 0;
    struct timespec mtime {};
    off_t size = -1;
    ino_t inode = 0;
    uint64_t version = 1;  // grows whenever values may have changed
    std::map<std::string, std::string> values;
};

SettingsCache& Settings()
{
    static SettingsCache* cache = new SettingsCache;
    return *cache;
}

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::map<std::string, std::string> ParseSettings(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(t.substr(0, eq));
        if (!key.empty()) values[key] = Trim(t.substr(eq + 1));
    }
    return values;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

namespace {

// Brings the cache up to date with the file: one stat, and a read only when the file is another
// one or was written since. Called with the cache locked.
void Refresh(SettingsCache& c)
{
    const std::string path = DeviceDir() + "/device.conf";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (c.size != -1 || c.generation != DeviceGeneration() || !c.values.empty()) ++c.version;
        c.values.clear();
        c.size = -1;
        c.generation = DeviceGeneration();
        return;
    }
    if (c.generation != DeviceGeneration() || c.size != st.st_size || c.inode != st.st_ino ||
        c.mtime.tv_sec != st.st_mtim.tv_sec || c.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        c.values = ParseSettings(ReadWhole(path));
        c.generation = DeviceGeneration();
        c.size = st.st_size;
        c.inode = st.st_ino;
        c.mtime = st.st_mtim;
        ++c.version;
    }
}

}  // namespace

std::string GetDeviceSetting(const std::string& key, const std::string& fallback)
{
    SettingsCache& c = Settings();
    std::lock_guard<std::mutex> guard(c.lock);
    Refresh(c);
    auto it = c.values.find(key);
    return it == c.values.end() || it->second.empty() ? fallback : it->second;
}

uint64_t DeviceSettingsVersion()
{
    SettingsCache& c = Settings();
    std::lock_guard<std::mutex> guard(c.lock);
    Refresh(c);
    return c.version;
}

bool SetDeviceSetting(const std::string& key, const std::string& value)
{
    std::string k = Trim(key), v = Trim(value);
    if (k.empty() || k.find_first_of("=\n\r#") != std::string::npos || v.find_first_of("\n\r") != std::string::npos)
        return false;
    std::string dir = DeviceDir();
    std::string path = dir + "/device.conf";
    // One writer at a time across processes; readers see either the old or the new file.
    int lock_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return false;
    flock(lock_fd, LOCK_EX);
    std::string text = ReadWhole(path);
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        size_t eq = t.find('=');
        if (!t.empty() && t[0] != '#' && eq != std::string::npos && Trim(t.substr(0, eq)) == k) {
            if (!replaced) out << k << " = " << v << "\n";
            replaced = true;
            continue;
        }
        out << line << "\n";
    }
    if (!replaced) out << k << " = " << v << "\n";
    const std::string bytes = out.str();
    const bool ok = WriteFileAtomically(path, bytes.data(), bytes.size(), true, nullptr);
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
    return ok;
}

}  // namespace plat
