/*
 * Turns the shortcut files of the device's start-up folder into processes and starts them again
 * when they fail. StartAll reads and parses the folder, looks up each program and launches it.
 * After that a caller's poll loop drives the work: AddPollFds supplies descriptors that report a
 * process's end, TimeoutMs limits the wait, and Service reaps what ended and launches what is due.
 * Each entry carries its own state: pid is above 0 from launch until reaping, and waiting with due
 * marks a pending restart. WriteShortcut works the other way and writes files that ParseShortcut
 * can read.
 */
#include "startup_programs.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "plat/device.h"
#include "plat/process.h"
#include "plat/server.h"
#include "plat/text.h"

namespace plat::device {

namespace {

// In bytes; a larger file is reported as a problem and not read.
constexpr size_t kMaxShortcut = 4096;
constexpr auto kQuickEnd = std::chrono::seconds(1);
constexpr auto kFirstDelay = std::chrono::milliseconds(250);
constexpr auto kLongestDelay = std::chrono::seconds(30);

const char16_t kStartupFolder[] = u"\\windows\\startup";

std::u16string Trim(const std::u16string& s)
{
    size_t a = s.find_first_not_of(u" \t\r\n");
    if (a == std::u16string::npos) return u"";
    size_t b = s.find_last_not_of(u" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The name needs at least one character before the extension, so ".lnk" alone is refused, while
// "A.LNK" is accepted. The cast matters because tolower is undefined for negative char values.
bool EndsWithLnk(const std::string& name)
{
    if (name.size() <= 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".lnk";
}

std::string StartupFolderHost()
{
    std::string host;
    if (!plat::ResolveDevicePath(kStartupFolder, &host)) return "";
    return host;
}

// A pidfd becomes readable when its process ends, so poll can wait for it. On -1, from a failed
// call or a build without it, TimeoutMs falls back to a look every second.
int OpenPidFd(int pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// Asked to end: its own quit (exit code 0), or SIGTERM or SIGINT from outside.
bool AskedToEnd(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT);
}

std::string Describe(int status)
{
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("was killed by signal ") + std::to_string(WTERMSIG(status));
    return "ended";
}

}  // namespace

bool ParseShortcut(const std::string& text, Shortcut* out)
{
    std::u16string s = Trim(plat::Utf8ToWide(text));
    // The leading count of the platform's shortcuts, when there is one.
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= u'0' && s[digits] <= u'9') ++digits;
    // Digits count as a prefix only when # follows, so a program name that begins with digits
    // stays whole.
    if (digits < s.size() && s[digits] == u'#') s = Trim(s.substr(digits + 1));
    std::u16string program, rest;
    // For "\a b.exe" -x the program is \a b.exe and the command line is -x. An opening quote
    // without a closing one is refused.
    if (!s.empty() && s[0] == u'"') {
        size_t close = s.find(u'"', 1);
        if (close == std::u16string::npos) return false;
        program = s.substr(1, close - 1);
        rest = s.substr(close + 1);
    } else {
        size_t blank = s.find_first_of(u" \t");
        program = s.substr(0, blank);
        if (blank != std::u16string::npos) rest = s.substr(blank);
    }
    program = Trim(program);
    if (program.empty()) return false;
    // A control character inside the name refuses the shortcut. *out is written only after all
    // checks, so it is unchanged on failure.
    for (char16_t c : program)
        if (c < 0x20) return false;
    out->program = program;
    out->command_line = Trim(rest);
    return true;
}

std::vector<Shortcut> ReadStartupFolder(std::vector<std::string>* problems)
{
    std::vector<Shortcut> list;
    const std::string folder = StartupFolderHost();
    DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
    // A folder that is missing or cannot be opened gives an empty list and no problem entry.
    if (!d) return list;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (EndsWithLnk(e->d_name)) names.push_back(e->d_name);
    closedir(d);
    // readdir gives no fixed order; sorting by bytes makes the start order repeatable, with upper
    // case before lower case.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        // Shortcuts are small files; links are not followed out of the device.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxShortcut) {
            if (problems) problems->push_back(name + ": not a shortcut file");
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        Shortcut sc;
        sc.file = name;
        if (!ParseShortcut(text.str(), &sc)) {
            if (problems) problems->push_back(name + ": names no program");
            continue;
        }
        list.push_back(std::move(sc));
    }
    return list;
}

namespace {

bool WriteShortcut(const std::string& name, const std::u16string& program, std::string* error)
{
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    // The name becomes part of a path, so separators and a leading dot are refused to keep the
    // file directly inside the folder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.')
        return fail("not a shortcut name: " + name);
    std::string folder;
    if (!plat::ResolveDevicePath(kStartupFolder, &folder)) return fail("the device has no start-up folder");
    // The folder is the owner's alone, as the rest of the device (one an older build made open
    // to others is narrowed).
    struct stat st {};
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot make " + folder + ": " + std::strerror(errno));
    // An existing entry also passes the mkdir step, so its type is checked here; lstat makes a
    // symbolic link fail.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(folder + " is not a folder");
    // Mode 0755 has bits in common with 077 and is narrowed to 0700; a folder already closed to
    // others is left alone.
    if ((st.st_mode & 077) && chmod(folder.c_str(), st.st_mode & 0700) != 0)
        return fail("cannot narrow " + folder + ": " + std::strerror(errno));
    // The quotes keep a path with blanks in one piece for ParseShortcut. The count covers the
    // quoted UTF-8 text: \a.exe has 6 bytes, so the file holds 8#"\a.exe".
    std::string command = "\"" + plat::WideToUtf8(program.data(), program.size()) + "\"";
    std::string text = std::to_string(command.size()) + "#" + command;
    return plat::WriteFileAtomically(folder + "/" + name + ".lnk", text.data(), text.size(), false, error);
}

}  // namespace

StartupPrograms::~StartupPrograms()
{
    for (Program& p : programs_) {
        if (p.pidfd >= 0) close(p.pidfd);
        // Reaped in the background: the program ends on its own once its server is gone.
        if (p.pid > 0) {
            // The id is copied because the entry is gone by the time the thread uses it. Detaching
            // keeps the destructor from blocking on a program that is still running.
            int pid = p.pid;
            std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        }
    }
}

// Meant for one call: entries are appended and the last loop launches all of them, so a second
// call would start everything twice. A program not found on the device is reported and gets no
// entry.
void StartupPrograms::StartAll()
{
    std::vector<std::string> problems;
    for (Shortcut& sc : ReadStartupFolder(&problems)) {
        Program p;
        p.shortcut = std::move(sc);
        p.host_path = plat::FindDeviceProgram(p.shortcut.program);
        if (p.host_path.empty()) {
            problems.push_back(p.shortcut.file + ": no program " +
                               plat::WideToUtf8(p.shortcut.program.data(), p.shortcut.program.size()) +
                               " on the device");
            continue;
        }
        programs_.push_back(std::move(p));
    }
    for (const std::string& problem : problems)
        std::fprintf(stderr, "dorvane-device-server: start-up folder: %s\n", problem.c_str());
    for (Program& p : programs_) Launch(p);
}

void StartupPrograms::Launch(Program& p)
{
    // Cleared before the spawn, so a start that fails is logged once and not repeated by each
    // Service call.
    p.waiting = false;
    const std::u16string& line = p.shortcut.command_line;
    int pid = 0;
    int rc = plat::SpawnDeviceProgram(p.host_path, plat::WideToUtf8(line.data(), line.size()), &pid);
    if (rc != 0) {
        std::fprintf(stderr, "dorvane-device-server: cannot start %s: %s\n", p.host_path.c_str(), std::strerror(rc));
        return;
    }
    p.pid = pid;
    p.pidfd = OpenPidFd(pid);
    p.started = Clock::now();
}

void StartupPrograms::AddPollFds(std::vector<pollfd>* fds) const
{
    for (const Program& p : programs_)
        if (p.pidfd >= 0) fds->push_back({p.pidfd, POLLIN, 0});
}

void StartupPrograms::Service(Clock::time_point now)
{
    for (Program& p : programs_) {
        if (p.pid > 0) {
            int status = 0;
            // Waits for this one id without blocking, so other child processes of the server are
            // not reaped here. Ended may set a due time equal to now, in which case the launch
            // below follows in the same pass.
            if (waitpid(p.pid, &status, WNOHANG) == p.pid) Ended(p, status, now);
        }
        if (p.waiting && now >= p.due) Launch(p);
    }
}

void StartupPrograms::Ended(Program& p, int status, Clock::time_point now)
{
    if (p.pidfd >= 0) close(p.pidfd);
    // The id is cleared before any early return, because once reaped it may be given to an
    // unrelated process that EndRunning must not signal.
    p.pidfd = -1;
    p.pid = 0;
    if (!restarting_ || AskedToEnd(status)) return;
    std::fprintf(stderr, "dorvane-device-server: %s %s: started again\n", p.host_path.c_str(),
                 Describe(status).c_str());
    auto delay = Clock::duration::zero();
    if (now - p.started < kQuickEnd) {
        // Quick ends in a row wait 250 ms, 500 ms, 1 s and so on up to 16 s; the eighth would be
        // 32 s and is cut to 30 s. The limit of 7 keeps the shift in range however long the row
        // gets. A run of a second or more resets the count and restarts without delay.
        delay = kFirstDelay * (1 << std::min(p.quick_ends, 7));
        delay = std::min<Clock::duration>(delay, kLongestDelay);
        ++p.quick_ends;
    } else {
        p.quick_ends = 0;
    }
    p.waiting = true;
    p.due = now + delay;
}

// Only sends the signal and does not wait; Service still has to reap the programs. The pid test
// matters because kill with 0 would signal the server's own process group.
void StartupPrograms::EndRunning()
{
    // Not reaped yet, a program's process id is still its own.
    for (const Program& p : programs_)
        if (p.pid > 0) kill(p.pid, SIGTERM);
}

int StartupPrograms::TimeoutMs(Clock::time_point now) const
{
    int best = -1;
    for (const Program& p : programs_) {
        // Without a descriptor to wait on, the program's end is looked for every second.
        if (p.pid > 0 && p.pidfd < 0 && (best < 0 || best > 1000)) best = 1000;
        if (!p.waiting) continue;
        // Rounded up, so 0.4 ms left becomes 1 and not 0; otherwise the caller would wake before
        // the start is due and loop without waiting.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(p.due - now).count();
        int ms = int(std::max<int64_t>(0, left));
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

int StartupPrograms::PidOf(const std::string& shortcut_file) const
{
    for (const Program& p : programs_)
        if (p.shortcut.file == shortcut_file) return p.pid;
    return 0;
}

bool StartupPrograms::Runs(int pid) const
{
    // Entries that are not running hold pid 0, so without this test a query for 0 would match
    // them.
    if (pid <= 0) return false;
    for (const Program& p : programs_)
        if (p.pid == pid) return true;
    return false;
}

}  // namespace plat::device

bool plat::AddStartupProgram(const std::string& name, const std::u16string& program, std::string* error)
{
    return plat::device::WriteShortcut(name, program, error);
}
