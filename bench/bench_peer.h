// Benchmarks that time a notification in another process: that process is the benchmark
// program itself started again with "--child", which prints "ready" once its window listens.
#pragma once

#include <windows.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

}  // namespace bench_peer
