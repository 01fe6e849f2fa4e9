// Critical sections, events, waits, threads and memory blocks.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wait.h"
#include "windows.h"

namespace {

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // the owner may enter again
    LeaveCriticalSection(&cs);
    // Still held once: another thread finds it taken, and gets in only once the owner has left
    // it the second time.
    std::atomic<bool> other_tried{false}, taken_when_tried{false}, owner_left{false}, left_when_entered{false};
    std::thread other([&] {
        const bool got = TryEnterCriticalSection(&cs);
        if (got) LeaveCriticalSection(&cs);
        taken_when_tried = !got;
        other_tried = true;
        EnterCriticalSection(&cs);
        left_when_entered = owner_left.load();
        LeaveCriticalSection(&cs);
    });
    EXPECT_TRUE(plat::testing::WaitFor([&] { return other_tried.load(); }));
    EXPECT_TRUE(taken_when_tried);
    owner_left = true;
    LeaveCriticalSection(&cs);
    other.join();
    EXPECT_TRUE(left_when_entered);
    // Free again: anyone gets in at once.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(Events, AutoAndManualResetAndTimeouts)
{
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(manual, 20), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_TIMEOUT));  // reset by the wait
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));  // stays set
    ResetEvent(manual);

    HANDLE both[2] = {manual, automatic};
    SetEvent(automatic);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), DWORD(WAIT_OBJECT_0 + 1));
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), DWORD(WAIT_TIMEOUT));
    SetEvent(manual);
    SetEvent(automatic);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), DWORD(WAIT_OBJECT_0));

    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7777), 0), DWORD(WAIT_FAILED));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(manual);
    CloseHandle(automatic);
}

// The thread `tid` of this process is asleep (blocked in the kernel).
bool Asleep(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

TEST(Events, PulseReleasesAWaiterOrIsLost)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Nobody waiting: the pulse is lost.
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));

    std::atomic<int> woken{0};
    std::mutex m;
    std::vector<pid_t> waiters;
    auto worker = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            waiters.push_back(pid_t(syscall(SYS_gettid)));
        }
        if (WaitForSingleObject(event, 60000) == WAIT_OBJECT_0) ++woken;
    };
    // Waits until every waiter of `count` that has not woken yet sleeps in its wait: asleep at
    // two looks in a row, so that a thread held up for a moment on its way in is not taken for
    // one that waits.
    auto all_asleep = [&](size_t count) {
        int looks = 0;
        return plat::testing::WaitFor([&] {
            std::lock_guard<std::mutex> lock(m);
            const bool asleep = waiters.size() == count && std::all_of(waiters.begin() + woken, waiters.end(), Asleep);
            looks = asleep ? looks + 1 : 0;
            return looks >= 2;
        });
    };
    // Pulses until `count` waiters have woken: a pulse before a thread really waits is lost, so
    // it is given again when none woke.
    auto pulse_until = [&](int count, bool modify) {
        for (int i = 0; i < 50 && woken < count; ++i) {
            EXPECT_TRUE(modify ? EventModify(event, EVENT_PULSE) : PulseEvent(event));
            plat::testing::WaitFor([&] { return woken >= count; }, 1000);  // a released waiter counts itself
        }
    };
    // Two waiters: a pulse of an auto-reset event releases one of them. Had it released both,
    // the event set afterwards would find nobody to release and stay set.
    std::thread a(worker), b(worker);
    EXPECT_TRUE(all_asleep(2));
    pulse_until(1, true);
    EXPECT_TRUE(SetEvent(event));
    a.join();
    b.join();
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT)) << "one pulse released both waiters";

    // PulseEvent releases a waiter too, and leaves the event reset.
    std::thread c(worker);
    EXPECT_TRUE(all_asleep(3));
    pulse_until(3, false);
    c.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));  // left reset
    CloseHandle(event);
}

struct Work {
    std::atomic<int> runs{0};
    std::atomic<bool> resumed{false};
    std::atomic<bool> ran_resumed{false};  // it found `resumed` set when it ran
};

DWORD WINAPI Worker(LPVOID param)
{
    auto* work = static_cast<Work*>(param);
    work->ran_resumed = work->resumed.load();
    ++work->runs;
    return 42;
}

DWORD WINAPI Exiter(LPVOID) { ExitThread(7); }

// Runs until told to stop, and tells when its thread has gone: the thread's own exit, after
// the function has returned and the thread's end was recorded.
struct Stubborn {
    std::atomic<bool> stop{false};
    HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Stubborn() { CloseHandle(gone); }
};

struct SignalAtThreadExit {
    HANDLE event = nullptr;
    ~SignalAtThreadExit()
    {
        if (event) SetEvent(event);
    }
};
thread_local SignalAtThreadExit t_at_exit;

DWORD WINAPI RunUntilStopped(LPVOID param)
{
    auto* stubborn = static_cast<Stubborn*>(param);
    t_at_exit.event = stubborn->gone;
    while (!stubborn->stop) Sleep(5);
    return 0;
}

TEST(Threads, RunSuspendedExitAndTerminate)
{
    Work work;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, Worker, &work, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // A thread made after it runs to its end while it does not run.
    Work later;
    later.resumed = true;
    HANDLE control = CreateThread(nullptr, 0, Worker, &later, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(control, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    CloseHandle(control);
    EXPECT_EQ(later.runs, 1);
    EXPECT_EQ(work.runs, 0);  // suspended until resumed
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_BELOW_NORMAL);
    work.resumed = true;
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(work.runs, 1);
    EXPECT_TRUE(work.ran_resumed) << "it ran before it was resumed";
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 42u);
    CloseHandle(t);

    t = CreateThread(nullptr, 0, Exiter, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(t);

    Stubborn stubborn;
    t = CreateThread(nullptr, 0, RunUntilStopped, &stubborn, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 20), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateThread(t, 999));
    EXPECT_EQ(WaitForSingleObject(t, 0), DWORD(WAIT_OBJECT_0));
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 999u);
    // The thread itself goes on to its own end; its code stays 999.
    stubborn.stop = true;
    EXPECT_EQ(WaitForSingleObject(stubborn.gone, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 999u);
    CloseHandle(t);
}

TEST(Arithmetic, MulDivRoundsAndRefusesOverflow)
{
    struct Case {
        int n, num, den, want;
    } cases[] = {
        {10, 96, 72, 13}, {-10, 96, 72, -13},     {7, 1, 2, 4},           {-7, 1, 2, -4},
        {5, 3, 0, -1},    {0x7FFFFFFF, 2, 1, -1}, {0x40000000, 4, 2, -1}, {1000000, 1000000, 1000, 1000000000}};
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;
}

TEST(Memory, LocalAndHeapBlocks)
{
    auto* p = static_cast<BYTE*>(LocalAlloc(LPTR, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(LocalSize(p), 16u);
    p[0] = 9;
    p = static_cast<BYTE*>(LocalReAlloc(p, 64, LMEM_MOVEABLE | LMEM_ZEROINIT));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(p[63], 0);
    EXPECT_EQ(LocalFree(p), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);

    // A zero-byte block is a block, not a failure.
    void* empty = LocalAlloc(LMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr);
    LocalFree(empty);

    HANDLE heap = GetProcessHeap();
    auto* h = static_cast<DWORD*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 8 * sizeof(DWORD)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h[7], 0u);
    h = static_cast<DWORD*>(HeapReAlloc(heap, 0, h, 100 * sizeof(DWORD)));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, h));
    EXPECT_EQ(LocalAlloc(LPTR, SIZE_MAX), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
