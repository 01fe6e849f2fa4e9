/*
 * Confines threads to one processor through their affinity masks. One class lists a process's
 * threads in /proc, keeps each old mask while it sets the new one, and writes the old masks back
 * in its destructor. The other starts a spinning thread that pins itself, and its destructor stops
 * it through an atomic flag.
 */
#include "one_processor.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace plat::testing {

OneProcessor::OneProcessor(pid_t pid, int cpu, bool lowest)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Where the kernel schedules sessions as groups, a thread's nice value counts only inside
    // its group: the group of another session is lowered too.
    if (lowest && pid != getpid()) std::ofstream("/proc/" + std::to_string(pid) + "/autogroup") << "19\n";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const pid_t tid = pid_t(std::stol(task.path().filename().string()));
        cpu_set_t old;
        // A thread may end between the listing and these calls. It is then skipped, so saved_
        // holds only threads whose old mask was read and whose new mask was set.
        if (sched_getaffinity(tid, sizeof old, &old) != 0 || sched_setaffinity(tid, sizeof one, &one) != 0) continue;
        saved_.push_back({tid, old});
        if (lowest) setpriority(PRIO_PROCESS, id_t(tid), 19);
    }
}

OneProcessor::~OneProcessor()
{
    for (auto& [tid, old] : saved_) sched_setaffinity(tid, sizeof old, &old);
}

BusyProcessor::BusyProcessor(int cpu)
    : thread_([this, cpu] {
          cpu_set_t one;
          CPU_ZERO(&one);
          CPU_SET(cpu, &one);
          pthread_setaffinity_np(pthread_self(), sizeof one, &one);
          while (!over_.load(std::memory_order_relaxed)) {}
      })
{
}

BusyProcessor::~BusyProcessor()
{
    over_ = true;
    // The thread reads over_ through `this`, so it must have ended before the members are
    // destroyed.
    thread_.join();
}

}  // namespace plat::testing
