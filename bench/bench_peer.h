// Benchmarks that time a notification in another process: that process is the benchmark
// program itself started again with "--child", which prints "ready" once its window listens.
#pragma once

#include <windows.h>

#include <regext.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "wait.h"

namespace bench_peer {

using plat::testing::PumpUntil;

// CLOCK_MONOTONIC in nanoseconds, shared by every process of the machine.
inline int64_t NowNanos()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Child {
    pid_t pid = 0;
    int fd = -1;
};

// Starts this program again with "--child"; false when it did not come up.
inline bool Start(const char* name, Child* child)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl("/proc/self/exe", name, "--child", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    child->pid = pid;
    child->fd = fds[0];
    char ready[16] = {};
    return pid > 0 && read(fds[0], ready, sizeof(ready) - 1) > 0 && std::strncmp(ready, "ready", 5) == 0;
}

inline void Stop(Child* child)
{
    if (child->pid > 0) {
        kill(child->pid, SIGKILL);
        waitpid(child->pid, nullptr, 0);
    }
    if (child->fd >= 0) close(child->fd);
    *child = Child();
}

// The child's answer to a notice: the value the notice carried and when the child had it.
struct Stamp {
    uint64_t value;
    int64_t nanos;
};

namespace detail {
constexpr UINT kNotice = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;
inline HKEY& ChildKey()
{
    static HKEY key = nullptr;
    return key;
}
inline bool& Ponged()
{
    static bool ponged = false;
    return ponged;
}
inline LRESULT CALLBACK EchoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kNotice) {
        Stamp s{uint64_t(wParam), NowNanos()};
        RegSetValueExW(ChildKey(), u"Pong", 0, REG_BINARY, reinterpret_cast<BYTE*>(&s), sizeof(s));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
inline LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPong) {
        Ponged() = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace detail

// The child's side ("--child"): a window told of every change of root\path\value answers it at
// once with a Stamp in HKCU\Bench\Pong. Prints "ready" once it listens; returns when its queue
// ends.
inline int RunEchoChild(HKEY root, const WCHAR* path, const WCHAR* value)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = detail::EchoProc;
    wc.lpszClassName = u"BenchEchoChild";
    if (!RegisterClassW(&wc)) return 3;
    HWND hwnd = CreateWindowExW(0, u"BenchEchoChild", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 4;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &detail::ChildKey(),
                        nullptr))
        return 5;
    HREGNOTIFY h = nullptr;
    if (FAILED(RegistryNotifyWindow(root, path, value, hwnd, detail::kNotice, 0, nullptr, &h))) return 6;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

// The parent's side: a window told of the child's answers.
class PongListener {
public:
    PongListener()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = detail::ListenerProc;
        wc.lpszClassName = u"BenchPongListener";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, u"BenchPongListener", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        RegistryNotifyWindow(HKEY_CURRENT_USER, u"Bench", u"Pong", hwnd_, detail::kPong, 0, nullptr, &notify_);
    }
    ~PongListener()
    {
        if (notify_) RegistryCloseNotification(notify_);
        if (key_) RegCloseKey(key_);
        if (hwnd_) DestroyWindow(hwnd_);
        UnregisterClassW(u"BenchPongListener", nullptr);
    }
    PongListener(const PongListener&) = delete;
    PongListener& operator=(const PongListener&) = delete;

    HKEY key() const { return key_; }
    // Before the change the child is to answer.
    void Arm() { detail::Ponged() = false; }
    // Pumps until the child's answer to `value` is in *s; false when none came.
    bool Wait(uint64_t value, Stamp* s)
    {
        *s = Stamp{};
        PumpUntil([&] {
            DWORD size = sizeof(*s);
            return detail::Ponged() &&
                   !RegQueryValueExW(key_, u"Pong", nullptr, nullptr, reinterpret_cast<BYTE*>(s), &size) &&
                   s->value == value;
        });
        return s->value == value;
    }

private:
    HWND hwnd_ = nullptr;
    HKEY key_ = nullptr;
    HREGNOTIFY notify_ = nullptr;
};

}  // namespace bench_peer
