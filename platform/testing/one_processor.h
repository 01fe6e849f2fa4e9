// Making a race likely: every thread of a process on one processor, optionally at the lowest
// priority, with a busy loop beside them if asked. The threads then interleave at each point a
// wake-up allows, as on a busy phone, and a test of an ordering fails on a fault every time.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace plat::testing {

// The threads of `pid` that run now are held on processor `cpu`, their affinity given back
// when this ends. With `lowest`, they also run at the lowest priority (nice 19, and so does the
// scheduling group of another process's session), which stays: an unprivileged process cannot
// raise it again, so only threads that end soon are lowered.
class OneProcessor {
public:
    OneProcessor(pid_t pid, int cpu, bool lowest = false);
    ~OneProcessor();
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    // How many threads were held.
    size_t Threads() const { return saved_.size(); }

private:
    std::vector<std::pair<pid_t, cpu_set_t>> saved_;
};

// A thread of this process that keeps processor `cpu` busy until this ends.
class BusyProcessor {
public:
    explicit BusyProcessor(int cpu);
    ~BusyProcessor();
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

private:
    std::atomic<bool> over_{false};
    std::thread thread_;
};

}  // namespace plat::testing
