// The sound service library \windows\ossvcs.dll: ordinal 84 starts a sound category, ordinal
// 86 stops it. The device records every start and stop in "sound.log" in its directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "plat/device.h"
#include "plat/process.h"
#include "plat/sound.h"
#include "plat/text.h"
#include "plat/time.h"
#include "sound_internal.h"
#include "windows.h"

namespace {

constexpr int64_t kTicks1601To1970 = 116444736000000000LL;
constexpr size_t kLogLimit = 256 * 1024;  // the log is cut to its newer half beyond this

std::mutex g_log_lock;

std::string LogPath() { return plat::DeviceDir() + "/sound.log"; }

int64_t NowMs() { return (plat::DeviceNowFileTime() - kTicks1601To1970) / 10000; }

// Texts travel tab-separated on one line: tabs and line breaks become blanks.
std::string Field(const std::u16string& text)
{
    std::string s = plat::WideToUtf8(text.c_str(), text.size());
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

// Keeps the newer half of an over-long log: written to a temporary file, then renamed over it.
void TrimLog(const std::string& path)
{
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0 || size_t(st.st_size) <= kLogLimit) return;
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t cut = all.find('\n', all.size() / 2);
    if (cut == std::string::npos) return;
    plat::WriteFileAtomically(path, all.data() + cut + 1, all.size() - cut - 1, false);
}

void AppendLine(const std::string& line)
{
    std::lock_guard<std::mutex> guard(g_log_lock);
    if (!plat::EnsureDevice()) return;
    const std::string path = LogPath();
    // Every process that writes the log holds its lock file across the cut and the append, so
    // that no line is written into the old file while another process replaces it.
    int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0)
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    TrimLog(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // One write per line, so that lines of several processes never interleave.
        ssize_t unused = ::write(fd, line.data(), line.size());
        (void)unused;
        ::close(fd);
    }
    if (lock >= 0) ::close(lock);  // releases the lock
}

bool ReadString(HKEY root, const std::u16string& path, const WCHAR* name, std::u16string* out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    WCHAR buffer[MAX_PATH + 1] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(WCHAR);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    buffer[MAX_PATH] = 0;
    *out = buffer;
    return true;
}

bool ReadDword(HKEY root, const std::u16string& path, const WCHAR* name, DWORD* out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof(DWORD), value = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD) return false;
    *out = value;
    return true;
}

// A category name is one key name: no path separators, not empty, not over-long.
bool ValidCategory(const WCHAR* category)
{
    if (!category || !*category) return false;
    size_t n = 0;
    for (const WCHAR* p = category; *p; ++p, ++n)
        if (*p == u'\\' || *p == u'/' || n >= 128) return false;
    return true;
}

// Entries of the library by ordinal, with the signatures (LPCWSTR, DWORD) and (LPCWSTR).
HRESULT PlayEntry(LPCWSTR category, DWORD flags) { return plat::PlaySoundCategory(category, flags); }

HRESULT StopEntry(LPCWSTR category) { return plat::StopSoundCategory(category); }

// Registers the library with the kernel before main() runs.
struct Registration {
    Registration()
    {
        plat::RegisterBuiltinLibrary(u"\\windows\\ossvcs.dll", [](const char* name, unsigned ordinal) -> FARPROC {
            if (name) return nullptr;  // the entries have no names
            if (ordinal == 84) return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&PlayEntry));
            if (ordinal == 86) return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&StopEntry));
            return nullptr;
        });
    }
} g_registration;

}  // namespace

// Referenced by the link options of plat_sound so that the registration above is always linked.
extern "C" {
int dorvane_sound_service_linked = 1;
}

namespace plat {

namespace sound {

SoundEvent RecordStart(SoundEvent e)
{
    e.play = true;
    e.time_ms = NowMs();
    e.pid = int(getpid());
    std::ostringstream line;
    line << "play\t" << e.time_ms << '\t' << e.pid << '\t' << Field(e.category) << '\t' << Field(e.sound) << '\t'
         << Field(e.script) << '\t' << e.volume << '\t' << (e.audible ? 1 : 0) << '\t' << (e.vibrates ? 1 : 0) << '\n';
    AppendLine(line.str());
    return e;
}

void PlayOnDesktop(const SoundEvent& e)
{
    if (!e.audible || !DesktopAudioEnabled()) return;
    std::string host;
    if (ResolveDevicePath(e.sound.c_str(), &host)) StartDesktopPlayback(e, host);
}

void RecordStop(const std::u16string& category)
{
    StopDesktopPlayback(category);
    std::ostringstream line;
    line << "stop\t" << NowMs() << '\t' << getpid() << '\t' << Field(category) << '\n';
    AppendLine(line.str());
}

bool DeviceFileExists(const std::u16string& path)
{
    if (path.empty() || path[0] == u'*') return false;
    std::string host;
    std::error_code ec;
    return ResolveDevicePath(path.c_str(), &host) && std::filesystem::is_regular_file(host, ec);
}

}  // namespace sound

bool ScriptPlaysSound(const std::u16string& script) { return script.find(u'p') != std::u16string::npos; }

bool ScriptVibrates(const std::u16string& script) { return script.find(u'v') != std::u16string::npos; }

HRESULT PlaySoundCategory(const WCHAR* category, DWORD flags)
{
    if (!ValidCategory(category)) return E_INVALIDARG;
    const std::u16string key = std::u16string(u"ControlPanel\\Sounds\\") + category;
    HKEY probe = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) return E_FAIL;
    RegCloseKey(probe);

    SoundEvent e;
    e.category = category;
    ReadString(HKEY_CURRENT_USER, key, u"Sound", &e.sound);
    ReadString(HKEY_CURRENT_USER, key, u"Script", &e.script);
    std::u16string volume_category;
    if (!ReadString(HKEY_CURRENT_USER, key, u"Category", &volume_category)) volume_category = category;
    DWORD volume = 3;
    if (!volume_category.empty() && volume_category.find(u'\\') == std::u16string::npos)
        ReadDword(HKEY_CURRENT_USER, u"ControlPanel\\SoundCategories\\" + volume_category, u"InitVol", &volume);
    e.volume = volume > 5 ? 5 : unsigned(volume);

    e.audible = sound::DeviceFileExists(e.sound) && e.volume > 0 && ScriptPlaysSound(e.script);
    e.vibrates = ScriptVibrates(e.script) || e.sound == u"*vibrate*";
    sound::PlayOnDesktop(sound::RecordStart(std::move(e)));
    return S_OK;
}

HRESULT StopSoundCategory(const WCHAR* category)
{
    if (!ValidCategory(category)) return E_INVALIDARG;
    bool playing = false;
    for (const auto& e : PlayingSounds())
        if (_wcsicmp(e.category.c_str(), category) == 0) playing = true;
    if (!playing) return S_FALSE;
    sound::RecordStop(category);
    return S_OK;
}

std::vector<SoundEvent> SoundEvents()
{
    std::vector<SoundEvent> events;
    std::ifstream in(LogPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line);
        SoundEvent e;
        if (f.size() == 9 && f[0] == "play") {
            e.play = true;
            e.sound = Utf8ToWide(f[4]);
            e.script = Utf8ToWide(f[5]);
            e.volume = unsigned(std::strtoul(f[6].c_str(), nullptr, 10));
            e.audible = f[7] == "1";
            e.vibrates = f[8] == "1";
        } else if (f.size() == 4 && f[0] == "stop") {
            e.play = false;
        } else {
            continue;  // a damaged or cut line
        }
        e.time_ms = std::strtoll(f[1].c_str(), nullptr, 10);
        e.pid = int(std::strtol(f[2].c_str(), nullptr, 10));
        e.category = Utf8ToWide(f[3]);
        events.push_back(std::move(e));
    }
    return events;
}

std::vector<SoundEvent> PlayingSounds()
{
    std::map<std::u16string, SoundEvent> last;  // by folded category name
    std::vector<std::u16string> order;
    for (auto& e : SoundEvents()) {
        std::u16string k = e.category;
        for (auto& c : k) c = towlower(c);
        if (e.play) {
            if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
            last[k] = e;
        } else {
            last.erase(k);
        }
    }
    std::vector<SoundEvent> playing;
    for (const auto& k : order)
        if (last.count(k)) playing.push_back(last[k]);
    return playing;
}

}  // namespace plat
