// The program's module, built-in libraries, debug output and process start.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "plat/device.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "plat/text.h"
#include "windows.h"

// Holds what the process knows about itself, a registry of built-in libraries, and the means to
// start and watch other programs. InitProcess fills in the name and command line that later module
// and command-line queries read. Libraries are registered as lookup functions under their file
// name, then loaded, queried and released by reference count. CreateProcessW finds a host
// executable, spawns it with its output going to a log, and wraps the pid in a ProcessObject
// behind handles; OpenProcess wraps a pid it did not start. The process state and the library
// registry each have their own mutex.
extern char** environ;

namespace {

struct ProcessState {
    std::mutex lock;
    std::string name;
    std::u16string command_line;
};
ProcessState& Process()
{
    // Allocated and not deleted, so threads still running while the process exits can go on using
    // it.
    static ProcessState* p = new ProcessState;
    return *p;
}

// The program's own module; resource lookups key on it.
struct ModuleTag {
    int unused;
};
ModuleTag g_main_module;

struct Library {
    std::u16string key;  // lower-case file name
    plat::LibraryLookup lookup;
    int references = 0;
};
// The address of a Library serves as its HMODULE. Each one is held by pointer and no entry is
// erased, so a handle keeps its meaning after the count falls to zero.
struct Libraries {
    std::mutex lock;
    std::map<std::u16string, std::unique_ptr<Library>> by_name;
};
Libraries& Libs()
{
    static Libraries* l = new Libraries;
    return *l;
}

// Reduces a path to its lower-case file name, so directories play no part in matching:
// "\windows\Foo.dll" and "foo.dll" give the same key.
std::u16string FileKey(const WCHAR* path)
{
    const WCHAR* name = path;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    std::u16string key(name);
    for (auto& c : key) c = towlower(c);
    return key;
}

// The caller must hold the registry lock. The handle is compared by address and not dereferenced,
// so an arbitrary value yields null.
Library* FindLibrary(HMODULE module)
{
    Libraries& l = Libs();
    for (auto& [key, lib] : l.by_name)
        if (reinterpret_cast<HMODULE>(lib.get()) == module) return lib.get();
    return nullptr;
}

bool TraceOn()
{
    // The environment is read once, at the first call; changing the variable later has no effect
    // in this process.
    static const bool on = [] {
        const char* v = std::getenv("DORVANE_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

}  // namespace

namespace plat {

void InitProcess(int argc, char** argv)
{
    ProcessState& p = Process();
    std::lock_guard<std::mutex> guard(p.lock);
    p.name = argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "";
    std::string line;
    // Starts at 1, so the command line leaves out the program name: "prog a b" is stored as "a b".
    // Quotes are not put back around arguments that contain spaces.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    p.command_line = Utf8ToWide(line);
}

std::string ProgramName()
{
    ProcessState& p = Process();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.name;
}

void RegisterBuiltinLibrary(const WCHAR* path, LibraryLookup lookup)
{
    if (!path || !lookup) return;
    Libraries& l = Libs();
    std::lock_guard<std::mutex> guard(l.lock);
    auto key = FileKey(path);
    auto& slot = l.by_name[key];
    // Registering a name again swaps the lookup but keeps the object, so handles already given out
    // and their reference count survive.
    if (!slot) slot = std::make_unique<Library>();
    slot->key = key;
    slot->lookup = std::move(lookup);
}

}  // namespace plat

// ---- Debug output ----

BOOL IsDebuggerPresent(void) { return TraceOn(); }

void OutputDebugStringW(LPCWSTR text)
{
    if (!text || !TraceOn()) return;
    std::string s = plat::WideToUtf8(text);
    if (s.empty() || s.back() != '\n') s.push_back('\n');
    ::write(2, s.data(), s.size());
}

void OutputDebugStringA(LPCSTR text)
{
    if (!text || !TraceOn()) return;
    std::u16string w;
    // The cast keeps bytes above 0x7F from turning negative before the conversion.
    for (const char* p = text; *p; ++p) w.push_back(plat::Cp1252ToWide(static_cast<unsigned char>(*p)));
    OutputDebugStringW(w.c_str());
}

// ---- Modules ----

HMODULE GetModuleHandleW(LPCWSTR name)
{
    if (!name) return reinterpret_cast<HMODULE>(&g_main_module);
    std::u16string key = FileKey(name);
    std::u16string own = plat::Utf8ToWide(plat::ProgramName());
    for (auto& c : own) c = towlower(c);
    // The program answers to its name with or without ".exe".
    if (key == own || key == own + u".exe") return reinterpret_cast<HMODULE>(&g_main_module);
    Libraries& l = Libs();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.by_name.find(key);
    // A registered library counts as present once LoadLibraryW has raised its count. The count is
    // left as it is here, so the caller owes no FreeLibrary.
    if (it != l.by_name.end() && it->second->references > 0) return reinterpret_cast<HMODULE>(it->second.get());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string path;
    if (!module || module == reinterpret_cast<HMODULE>(&g_main_module)) {
        std::string name = plat::ProgramName();
        if (name.empty()) name = "program";
        std::u16string w = plat::Utf8ToWide(name);
        // The length test comes first because the comparison steps back four characters from the
        // end. A program named "tmail" is reported as "\windows\tmail.exe".
        if (w.size() < 4 || _wcsicmp(w.c_str() + w.size() - 4, u".exe") != 0) w += u".exe";
        path = u"\\windows\\" + w;
    } else {
        Libraries& l = Libs();
        std::lock_guard<std::mutex> guard(l.lock);
        Library* lib = FindLibrary(module);
        if (!lib) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = u"\\windows\\" + lib->key;
    }
    // The terminator needs room too, so a path exactly size characters long is cut. With size 8
    // the buffer gets 7 characters and a zero, and the return value is 8.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), (size - 1) * sizeof(WCHAR));
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return DWORD(path.size());
}

HMODULE LoadLibraryW(LPCWSTR path)
{
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Libraries& l = Libs();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.by_name.find(FileKey(path));
    if (it == l.by_name.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Each successful load returns the same handle and needs its own FreeLibrary.
    ++it->second->references;
    return reinterpret_cast<HMODULE>(it->second.get());
}

BOOL FreeLibrary(HMODULE module)
{
    Libraries& l = Libs();
    std::lock_guard<std::mutex> guard(l.lock);
    Library* lib = FindLibrary(module);
    if (!lib || lib->references <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The entry stays registered at zero, so a later LoadLibraryW finds it again.
    --lib->references;
    return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name)
{
    plat::LibraryLookup lookup;
    {
        Libraries& l = Libs();
        std::lock_guard<std::mutex> guard(l.lock);
        Library* lib = FindLibrary(module);
        if (!lib || lib->references <= 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The function is copied so that it runs after the lock is released. A lookup that called
        // back into the module functions would otherwise block on a mutex its own thread holds.
        lookup = lib->lookup;
    }
    if (!name) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC f;
    // A small integer in place of a pointer is an ordinal: it goes to the lookup as a number, with
    // a null name.
    if (IS_INTRESOURCE(name)) {
        f = lookup(nullptr, unsigned(reinterpret_cast<uintptr_t>(name)));
    } else {
        std::string narrow;
        for (const WCHAR* p = name; *p; ++p) {
            char b;
            plat::WideToCp1252(*p, &b);
            narrow.push_back(b);
        }
        f = lookup(narrow.c_str(), 0);
    }
    if (!f) SetLastError(ERROR_PROC_NOT_FOUND);
    return f;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (name && !IS_INTRESOURCE(name)) {
        std::u16string w;
        for (const char* p = name; *p; ++p) w.push_back(plat::Cp1252ToWide(static_cast<unsigned char>(*p)));
        return GetProcAddressW(module, w.c_str());
    }
    // Ordinals and null pass through unconverted, since there is no text behind them to read;
    // GetProcAddressW tells the two apart.
    return GetProcAddressW(module, reinterpret_cast<LPCWSTR>(name));
}

LPWSTR GetCommandLineW()
{
    ProcessState& p = Process();
    std::lock_guard<std::mutex> guard(p.lock);
    // Points into the stored string itself, so it holds until InitProcess assigns another command
    // line.
    return p.command_line.data();
}

// ---- Processes ----

namespace {

// Whether a process that this one may not have started still runs: it exists and is not a
// zombie waiting for its parent.
bool OtherProcessRuns(pid_t pid)
{
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and just tests for existence. EPERM means the process exists but
    // belongs to someone else.
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char buf[512];
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        stat.assign(buf, n);
    }
    // "pid (name) state ...": the name may hold anything, the state follows its last ')'.
    size_t close = stat.rfind(')');
    // If the stat entry cannot be read or is cut short, the answer rests on the kill test above.
    // In "42 (sh) S 1" the last ')' is at index 6 and the state at 8.
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

// Makes a process waitable. It moves once from running to ended and stays there: after a child is
// reaped its pid may be given to another process, so no waitpid follows. Until then code_ reads
// STILL_ACTIVE. The mutex guards the ended, terminated and code fields, as several threads may
// hold handles to one object.
class ProcessObject : public plat::Waitable {
public:
    // A child is waited for; any other process is only watched.
    explicit ProcessObject(pid_t pid, bool child = true) : pid_(pid), child_(child) {}
    ~ProcessObject() override
    {
        // Reap in the background so that no zombie is left behind.
        std::lock_guard<std::mutex> guard(lock_);
        if (child_ && !ended_) {
            // The thread gets a copy of the pid because this object is gone by the time the child
            // exits.
            pid_t pid = pid_;
            std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        }
    }
    bool Ready(DWORD, uint64_t) override { return Poll(); }
    // The exit of a process does not signal the wait condition, so a waiter learns of it by asking
    // Ready again.
    bool NeedsPolling() const override { return true; }
    bool Poll()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (ended_) return true;
        if (!child_) {
            // The exit status of a process opened by id is not available here, so its code becomes
            // 0 once it is gone. This process itself counts as running.
            if (pid_ != getpid() && !OtherProcessRuns(pid_)) {
                ended_ = true;
                code_ = 0;
            }
            return ended_;
        }
        int status = 0;
        // WNOHANG returns 0 while the child runs. The call that returns its pid also reaps it, so
        // the status must be kept now.
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            // An exit with 3 gives 3; death by signal 9 gives 128 + 9 = 137.
            code_ = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
            // Ended by TerminateProcess: the code given there, as on the device.
            if (terminated_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) code_ = terminate_code_;
        } else if (r < 0) {
            // The child can no longer be waited for, for instance because it was reaped elsewhere.
            // Treating it as ended keeps a waiter from polling forever.
            ended_ = true;
            code_ = 0;
        }
        return ended_;
    }
    // Returns what the last Poll found, so call Poll first for a current answer.
    DWORD code()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return code_;
    }
    pid_t pid() const { return pid_; }
    void Terminate(DWORD code)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (ended_) return;
            // Stored before the signal goes out. Otherwise a Poll on another thread could reap the
            // child first and report 128 + 15 = 143 in place of the given code. A child that
            // catches SIGTERM and exits normally keeps its own exit status.
            terminated_ = true;
            terminate_code_ = code;
        }
        kill(pid_, SIGTERM);
    }

private:
    std::mutex lock_;
    pid_t pid_;
    bool child_;
    bool ended_ = false;
    DWORD code_ = STILL_ACTIVE;
    bool terminated_ = false;
    DWORD terminate_code_ = 0;
};

bool IsExecutable(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> ProgramDirs()
{
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("DORVANE_PROGRAMS"); env && *env) {
        std::string s = env;
        size_t start = 0;
        // Empty pieces are dropped: "/a::/b" gives "/a" and "/b". A missing last colon is treated
        // as if it stood at the end of the string, and start then passes the size and ends the
        // loop.
        while (start <= s.size()) {
            size_t end = s.find(':', start);
            if (end == std::string::npos) end = s.size();
            if (end > start) dirs.push_back(s.substr(start, end - start));
            start = end + 1;
        }
    } else {
        dirs.push_back(DORVANE_PROGRAMS_DIR);
    }
    return dirs;
}

}  // namespace

namespace plat {

// Returns the host path of the program, or an empty string when there is none. Directories are
// searched in the order of ProgramDirs and the first match wins.
std::string FindDeviceProgram(const std::u16string& image)
{
    // Only the file name counts: "\windows\tmail.exe", "tmail.exe" and "tmail" are one program.
    std::u16string key = FileKey(image.c_str());
    if (key.size() > 4 && key.compare(key.size() - 4, 4, u".exe") == 0) key.resize(key.size() - 4);
    if (key.empty() || key == u"." || key == u"..") return "";
    // A name with a control character, slash or colon is refused before any directory is opened.
    for (char16_t c : key)
        if (c < 0x20 || c == '/' || c == ':') return "";
    for (const std::string& dir : ProgramDirs()) {
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        std::string found;
        while (dirent* e = readdir(d)) {
            std::u16string name = Utf8ToWide(e->d_name);
            for (auto& c : name) c = towlower(c);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, u".exe") == 0) name.resize(name.size() - 4);
            // Host names are folded the same way as the key, so "TMail.exe" on disk answers to
            // "tmail". An entry that matches but is not an executable regular file is passed over
            // and the search goes on.
            if (name == key && IsExecutable(dir + "/" + e->d_name)) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
        if (!found.empty()) return found;
    }
    return "";
}

namespace {

// A close-on-exec descriptor of the file above the standard three, so that handing it to a
// child's 0, 1 or 2 never overwrites another; -1 when it cannot be opened.
int OpenAbove2(const char* path, int flags, mode_t mode)
{
    int fd = open(path, flags | O_CLOEXEC, mode);
    // Happens when a standard descriptor is closed in this process. If the log were opened as 0,
    // the child's dup2 of its input onto 0 would replace it before it reached 1 and 2.
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

}  // namespace

std::string ProgramLogPath(const std::string& program)
{
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole string is taken.
    // "/opt/bin/tmail" logs to "log/tmail.log" in the device directory.
    std::string name = program.substr(program.rfind('/') + 1);
    if (name.empty()) name = "program";
    return plat::DeviceDir() + "/log/" + name + ".log";
}

// Returns 0 when the program was started, otherwise an errno value. The pid is written on success
// alone, and the pointer may be null.
int SpawnDeviceProgram(const std::string& program, const std::string& command_line, int* pid)
{
    // The argument vector is the program and the command line as one argument: no shell, no
    // splitting, nothing in the text can change what runs.
    std::string path = program, args = command_line;
    std::vector<char*> argv;
    argv.push_back(path.data());
    if (!args.empty()) argv.push_back(args.data());
    argv.push_back(nullptr);
    // Keep the device: the child sees the same device directory as this process.
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DORVANE_DEVICE=", 15) != 0) env_store.emplace_back(*e);
    // The inherited entry was filtered out above because getenv in the child would normally find
    // the first of two.
    env_store.push_back("DORVANE_DEVICE=" + plat::DeviceDir());
    std::vector<char*> envp;
    // Pointers are taken once env_store is complete: growing the vector may move its strings and
    // leave earlier pointers dangling.
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The program keeps none of this process's descriptors: its input is empty and what it
    // writes goes to its log on the device, which starts afresh (the older one kept beside it)
    // once it has grown past a limit.
    constexpr off_t kLogLimit = 1 << 20;
    const std::string log = ProgramLogPath(program);
    // The result is ignored because the directory usually exists; a real failure shows when the
    // log is opened.
    mkdir(log.substr(0, log.rfind('/')).c_str(), 0700);
    struct stat st {};
    // Checked at start, so a running program may exceed the limit of 1048576 bytes. The rename
    // replaces an earlier ".old", which leaves at most two files per program.
    if (stat(log.c_str(), &st) == 0 && st.st_size > kLogLimit) std::rename(log.c_str(), (log + ".old").c_str());
    int out = OpenAbove2(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    // A log that cannot be opened, such as a symbolic link refused by O_NOFOLLOW, costs the output
    // but does not stop the program from starting.
    if (out < 0) out = OpenAbove2("/dev/null", O_WRONLY, 0);
    int in = OpenAbove2("/dev/null", O_RDONLY, 0);
    if (in < 0 || out < 0) {
        // Must not be 0, which the caller takes as a successful start.
        const int rc = errno ? errno : EIO;
        if (in >= 0) close(in);
        if (out >= 0) close(out);
        return rc;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    // File actions run in the order they were added, so the copies on 0, 1 and 2 exist before
    // everything from 3 up, including in and out, is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    int rc = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies, so these are closed whether or not the spawn succeeded.
    close(in);
    close(out);
    if (rc == 0 && pid) *pid = int(child);
    return rc;
}

}  // namespace plat

BOOL CreateProcessW(LPCWSTR image, LPWSTR command_line, LPSECURITY_ATTRIBUTES process_sa,
                    LPSECURITY_ATTRIBUTES thread_sa, BOOL inherit, DWORD flags, LPVOID environment, LPCWSTR current_dir,
                    LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info)
{
    if (!image || !*image) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program = plat::FindDeviceProgram(image);
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string args = command_line ? plat::WideToUtf8(command_line) : std::string();
    int pid = 0;
    int rc = plat::SpawnDeviceProgram(program, args, &pid);
    if (rc != 0) {
        SetLastError(rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Created even when info is null: the object then dies at the end of this call, and its
    // destructor sees to the reaping.
    auto process = std::make_shared<ProcessObject>(pid);
    if (info) {
        info->hProcess = plat::RegisterHandle(process);
        // The thread handle refers to the same object, so waiting on it waits for the process.
        // Each handle has to be closed on its own.
        info->hThread = plat::RegisterHandle(process);
        info->dwProcessId = DWORD(pid);
        info->dwThreadId = DWORD(pid);
    }
    return TRUE;
}

HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id)
{
    const pid_t pid = pid_t(process_id);
    // An id above 0x7FFFFFFF turns negative as pid_t and is refused, since kill would take it for
    // a process group.
    if (process_id == 0 || pid <= 0 || (pid != getpid() && !OtherProcessRuns(pid))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Opened as a non-child, even if this process started it, so that the exit status is left for
    // the object made by CreateProcessW.
    return plat::RegisterHandle(std::make_shared<ProcessObject>(pid, false));
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD code)
{
    auto p = plat::LookupHandleAs<ProcessObject>(process);
    if (!p || !code) {
        SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Refreshes the state first; without it a child that has ended but was not yet polled would
    // still read as STILL_ACTIVE.
    p->Poll();
    *code = p->code();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT code)
{
    if (process == GetCurrentProcess()) ExitProcess(code);
    auto p = plat::LookupHandleAs<ProcessObject>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An ended process gets no signal and the call still succeeds. For a running one the signal is
    // sent without waiting, so it may run on for a moment after the return.
    if (!p->Poll()) p->Terminate(code);
    return TRUE;
}

void ExitProcess(UINT code)
{
    std::fflush(nullptr);
    // Runs exit handlers and static destructors. A waiting parent sees the low 8 bits of the code,
    // so 256 arrives as 0.
    std::exit(int(code));
}
