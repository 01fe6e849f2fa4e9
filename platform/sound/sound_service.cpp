// The sound service library \windows\ossvcs.dll: ordinal 84 starts a sound category, ordinal
// 86 stops it. The device records every start and stop, and every beep, in "sound.log" in its
// directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <cwctype>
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

// Appends one line to the log at `path`; false when the device's folder is not there.
bool AppendLineTo(const std::string& path, const std::string& line)
{
    // Every process that writes the log holds its lock file across the cut and the append, so
    // that no line is written into the old file while another process replaces it.
    int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 && errno == ENOENT) return false;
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
    return true;
}

// One line to come: a start, whose sound file is looked for when the line is written, or a
// finished line (a stop, a beep).
struct Pending {
    std::string path;  // of the log
    unsigned generation = 0;
    bool start = false;
    bool find_audible = false;  // the start sounds when its file exists
    plat::SoundEvent event;     // a start
    std::string line;           // the rest
};

std::string StartLine(const plat::SoundEvent& e)
{
    std::ostringstream line;
    line << "play\t" << e.time_ms << '\t' << e.pid << '\t' << Field(e.category) << '\t' << Field(e.sound) << '\t'
         << Field(e.script) << '\t' << e.volume << '\t' << (e.audible ? 1 : 0) << '\t' << (e.vibrates ? 1 : 0) << '\n';
    return line.str();
}

// The log is written by one thread of the process, in the order the lines were asked for: a
// ring starts without waiting for the file system. Flush waits for every line asked for before
// it; the lines still to be written are written at exit.
class LogWriter {
public:
    void Push(Pending p)
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (!running_) {
            std::thread([this] { Run(); }).detach();
            running_ = true;
        }
        queue_.push_back(std::move(p));
        ++asked_;
        wake_.notify_one();
    }
    void Flush()
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (std::this_thread::get_id() == worker_) return;
        const uint64_t until = asked_;
        done_.wait(guard, [&] { return written_ >= until; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        worker_ = std::this_thread::get_id();
        for (;;) {
            wake_.wait(guard, [&] { return !queue_.empty(); });
            Pending p = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            Write(std::move(p));
            guard.lock();
            ++written_;
            done_.notify_all();
        }
    }
    static void Write(Pending p)
    {
        std::string host;
        if (p.start) {
            // The sound file is looked up once, here, off the caller's path.
            plat::SoundEvent& e = p.event;
            const bool same_device = p.generation == plat::DeviceGeneration();
            bool exists = false;
            if (same_device && !e.sound.empty() && e.sound[0] != u'*' &&
                plat::ResolveDevicePath(e.sound.c_str(), &host)) {
                std::error_code ec;
                exists = std::filesystem::is_regular_file(host, ec);
            }
            if (p.find_audible) e.audible = exists && e.volume > 0 && plat::ScriptPlaysSound(e.script);
            p.line = StartLine(e);
        }
        if (!AppendLineTo(p.path, p.line)) {
            // The device's folder has gone: it is laid out again, unless the process has moved
            // on to another device.
            if (p.generation != plat::DeviceGeneration() || !plat::EnsureDevice()) return;
            AppendLineTo(p.path, p.line);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::deque<Pending> queue_;
    uint64_t asked_ = 0, written_ = 0;
    bool running_ = false;
    std::thread::id worker_;
};

void FlushAtExit();

// One writer per process; a child after fork() starts its own (the parent's thread is not in
// it, and the parent writes its own lines).
std::atomic<LogWriter*> g_writer{nullptr};
std::mutex g_writer_lock;
const int g_writer_fork = pthread_atfork(nullptr, nullptr, [] { g_writer.store(nullptr); });

LogWriter& Writer()
{
    LogWriter* w = g_writer.load();
    if (w) return *w;
    std::lock_guard<std::mutex> guard(g_writer_lock);
    w = g_writer.load();
    if (!w) {
        w = new LogWriter;  // never destroyed: its thread lives until exit
        g_writer.store(w);
        static const int at_exit = std::atexit(FlushAtExit);
        (void)at_exit;
    }
    return *w;
}

void FlushAtExit()
{
    if (LogWriter* w = g_writer.load()) w->Flush();
}

unsigned g_ensured_generation = 0;  // the device last laid out for the log (under g_log_lock)

// Queues a line for the current device's log.
void QueueLine(Pending p)
{
    {
        std::lock_guard<std::mutex> guard(g_log_lock);
        // The device is laid out once for each device of the process: every ring starts and
        // stops a sound.
        const unsigned generation = plat::DeviceGeneration();
        if (generation != g_ensured_generation) {
            if (!plat::EnsureDevice()) return;
            g_ensured_generation = generation;
        }
        p.generation = generation;
    }
    p.path = LogPath();
    Writer().Push(std::move(p));
}

void QueueLine(const std::string& line)
{
    Pending p;
    p.line = line;
    QueueLine(std::move(p));
}

// One line of the log (without its line break) as an event: false for a damaged or cut line.
bool ParseLine(const std::string& line, plat::SoundEvent* out)
{
    std::vector<std::string> f = Split(line);
    plat::SoundEvent e;
    if (f.size() == 9 && f[0] == "play") {
        e.play = true;
        e.sound = plat::Utf8ToWide(f[4]);
        e.script = plat::Utf8ToWide(f[5]);
        e.volume = unsigned(std::strtoul(f[6].c_str(), nullptr, 10));
        e.audible = f[7] == "1";
        e.vibrates = f[8] == "1";
    } else if (f.size() == 4 && f[0] == "stop") {
        e.play = false;
    } else if (f.size() == 4 && f[0] == "beep") {
        e.beep = true;
        e.beep_type = unsigned(std::strtoul(f[3].c_str(), nullptr, 10));
        e.time_ms = std::strtoll(f[1].c_str(), nullptr, 10);
        e.pid = int(std::strtol(f[2].c_str(), nullptr, 10));
        *out = std::move(e);
        return true;
    } else {
        return false;
    }
    e.time_ms = std::strtoll(f[1].c_str(), nullptr, 10);
    e.pid = int(std::strtol(f[2].c_str(), nullptr, 10));
    e.category = plat::Utf8ToWide(f[3]);
    *out = std::move(e);
    return true;
}

// What is sounding, read on from where the last reading stopped: a start or stop is asked for
// at every ring, and the log holds up to kLogLimit bytes of older lines. The open file keeps
// its inode from being reused, so the same inode at the log's path is the same file; a log
// that was cut (replaced) or rewritten in place is read again from its start. A line counts
// once its line break is written.
class LogReader {
public:
    std::vector<plat::SoundEvent> Playing(const std::string& path)
    {
        struct stat st = {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            Close();
            return {};
        }
        if (path != m_path || m_fd < 0 || st.st_dev != m_dev || st.st_ino != m_ino || st.st_size < m_offset) {
            Close();
            m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0) return {};
            struct stat opened = {};
            if (fstat(m_fd, &opened) != 0) {
                Close();
                return {};
            }
            m_path = path;
            m_dev = opened.st_dev;
            m_ino = opened.st_ino;
            st.st_size = opened.st_size;
        }
        if (st.st_size > m_offset && !ReadOn(st.st_size)) {
            // Rewritten in place: what was read is no longer there.
            Reset();
            ReadOn(st.st_size);
        }
        std::vector<plat::SoundEvent> playing;
        for (const auto& k : m_order) {
            auto found = m_last.find(k);
            if (found != m_last.end()) playing.push_back(found->second);
        }
        return playing;
    }

private:
    // Reads the lines from the offset up to about size: false when the bytes before the offset
    // are not those read last.
    bool ReadOn(off_t size)
    {
        const off_t from = m_offset - off_t(m_tail.size());
        std::string bytes(size_t(size - from), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = pread(m_fd, bytes.data() + got, bytes.size() - got, from + off_t(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
        if (bytes.compare(0, m_tail.size(), m_tail) != 0) return false;
        const size_t start = m_tail.size();
        const size_t end = bytes.rfind('\n');
        if (end == std::string::npos || end < start) return true;  // no whole line yet
        plat::SoundEvent e;
        for (size_t at = start; at <= end;) {
            const size_t line_end = bytes.find('\n', at);
            if (ParseLine(bytes.substr(at, line_end - at), &e)) Apply(std::move(e));
            at = line_end + 1;
        }
        m_offset = from + off_t(end) + 1;
        const size_t keep = std::min<size_t>(kTailBytes, end + 1);
        m_tail = bytes.substr(end + 1 - keep, keep);
        return true;
    }
    // The starts that are still sounding: the last start of each category with no stop after
    // it, in the order of the categories' first starts.
    void Apply(plat::SoundEvent e)
    {
        if (e.beep) return;  // a beep starts and stops nothing
        std::u16string k = e.category;
        for (auto& c : k) c = towlower(c);
        if (e.play) {
            if (std::find(m_order.begin(), m_order.end(), k) == m_order.end()) m_order.push_back(k);
            m_last[k] = std::move(e);
        } else {
            m_last.erase(k);
        }
    }
    void Reset()
    {
        m_offset = 0;
        m_tail.clear();
        m_last.clear();
        m_order.clear();
    }
    void Close()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_path.clear();
        Reset();
    }

    static constexpr size_t kTailBytes = 64;  // of the last line read, checked before reading on
    int m_fd = -1;
    std::string m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_offset = 0;                                 // where the next line starts
    std::string m_tail;                                 // the bytes just before m_offset
    std::map<std::u16string, plat::SoundEvent> m_last;  // by folded category name
    std::vector<std::u16string> m_order;
};

// One reader for the process, never destroyed: a playback thread may still ask at exit.
std::mutex g_reader_lock;
LogReader& Reader()
{
    static LogReader* reader = new LogReader;
    return *reader;
}

bool ReadString(HKEY key, const WCHAR* name, std::u16string* out)
{
    WCHAR buffer[MAX_PATH + 1] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(WCHAR);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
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
    QueueLine(StartLine(e));
    Writer().Flush();
    return e;
}

void RecordStop(const std::u16string& category)
{
    std::ostringstream line;
    line << "stop\t" << NowMs() << '\t' << getpid() << '\t' << Field(category) << '\n';
    QueueLine(line.str());
    Writer().Flush();
}

bool DeviceFileExists(const std::u16string& path)
{
    if (path.empty() || path[0] == u'*') return false;
    std::string host;
    std::error_code ec;
    return ResolveDevicePath(path.c_str(), &host) && std::filesystem::is_regular_file(host, ec);
}

std::vector<SoundEvent> RecordedPlaying()
{
    std::lock_guard<std::mutex> guard(g_reader_lock);
    return Reader().Playing(LogPath());
}

}  // namespace sound

bool ScriptPlaysSound(const std::u16string& script) { return script.find(u'p') != std::u16string::npos; }

bool ScriptVibrates(const std::u16string& script) { return script.find(u'v') != std::u16string::npos; }

HRESULT PlaySoundCategory(const WCHAR* category, DWORD flags)
{
    if (!ValidCategory(category)) return E_INVALIDARG;
    const std::u16string key = std::u16string(u"ControlPanel\\Sounds\\") + category;
    HKEY sound_key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &sound_key) != ERROR_SUCCESS) return E_FAIL;

    // The values as they are now; the sound file is looked for when the start is written.
    Pending p;
    p.start = true;
    p.find_audible = true;
    SoundEvent& e = p.event;
    e.category = category;
    ReadString(sound_key, u"Sound", &e.sound);
    ReadString(sound_key, u"Script", &e.script);
    std::u16string volume_category;
    if (!ReadString(sound_key, u"Category", &volume_category)) volume_category = category;
    RegCloseKey(sound_key);
    DWORD volume = 3;
    if (!volume_category.empty() && volume_category.find(u'\\') == std::u16string::npos)
        ReadDword(HKEY_CURRENT_USER, u"ControlPanel\\SoundCategories\\" + volume_category, u"InitVol", &volume);
    e.volume = volume > 5 ? 5 : unsigned(volume);
    e.vibrates = ScriptVibrates(e.script) || e.sound == u"*vibrate*";
    e.play = true;
    e.time_ms = NowMs();
    e.pid = int(getpid());
    QueueLine(std::move(p));
    return S_OK;
}

HRESULT StopSoundCategory(const WCHAR* category)
{
    if (!ValidCategory(category)) return E_INVALIDARG;
    bool playing = false;
    for (const auto& e : PlayingSounds())
        if (_wcsicmp(e.category.c_str(), category) == 0) playing = true;
    if (!playing) return S_FALSE;
    std::ostringstream line;
    line << "stop\t" << NowMs() << '\t' << getpid() << '\t' << Field(category) << '\n';
    QueueLine(line.str());
    // A ring stops when the call is answered or ends: the stop is in the log, and so silent for
    // every reader, before it returns.
    Writer().Flush();
    return S_OK;
}

void FlushSoundLog()
{
    if (LogWriter* w = g_writer.load()) w->Flush();
}

std::vector<SoundEvent> SoundEvents()
{
    FlushSoundLog();
    std::vector<SoundEvent> events;
    std::ifstream in(LogPath(), std::ios::binary);
    std::string line;
    SoundEvent e;
    while (std::getline(in, line))
        if (ParseLine(line, &e)) events.push_back(std::move(e));
    return events;
}

void RecordBeep(unsigned type)
{
    std::ostringstream line;
    line << "beep\t" << NowMs() << '\t' << getpid() << '\t' << type << '\n';
    QueueLine(line.str());
}

std::vector<SoundEvent> PlayingSounds()
{
    FlushSoundLog();
    return sound::RecordedPlaying();
}

}  // namespace plat
