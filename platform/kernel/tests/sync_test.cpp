// Critical sections, events, waits, threads and memory blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "wait.h"
#include "windows.h"

namespace {

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // the owner may enter again
    std::atomic<bool> other_got_in{false};
    std::thread other([&] {
        EnterCriticalSection(&cs);
        other_got_in = true;
        LeaveCriticalSection(&cs);
    });
    LeaveCriticalSection(&cs);
    Sleep(30);
    EXPECT_FALSE(other_got_in);  // still held once
    LeaveCriticalSection(&cs);
    other.join();
    EXPECT_TRUE(other_got_in);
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

TEST(Events, PulseReleasesAWaiterOrIsLost)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Nobody waiting: the pulse is lost.
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));

    std::atomic<int> woken{0};
    std::atomic<int> waiting{0};
    auto worker = [&] {
        ++waiting;
        if (WaitForSingleObject(event, 60000) == WAIT_OBJECT_0) ++woken;
    };
    // Pulses until `count` waiters have woken: a pulse before a thread really waits is lost,
    // so how long the threads take to start does not matter.
    auto pulse_until = [&](int count, bool modify) {
        for (int i = 0; i < 50 && woken < count; ++i) {
            EXPECT_TRUE(modify ? EventModify(event, EVENT_PULSE) : PulseEvent(event));
            for (int j = 0; j < 1000 && woken < count; ++j) Sleep(1);  // a released waiter counts itself
        }
    };
    std::thread a(worker), b(worker);
    EXPECT_TRUE(plat::testing::WaitFor([&] { return waiting == 2; }));
    pulse_until(1, true);  // one waiter of an auto-reset event per pulse
    Sleep(100);            // a second waiter released by the same pulse would show by now
    EXPECT_EQ(woken, 1);
    pulse_until(2, false);
    a.join();
    b.join();
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));  // left reset
    CloseHandle(event);
}

DWORD WINAPI Worker(LPVOID param)
{
    auto* counter = static_cast<std::atomic<int>*>(param);
    ++*counter;
    return 42;
}

DWORD WINAPI Exiter(LPVOID) { ExitThread(7); }

DWORD WINAPI Stubborn(LPVOID param)
{
    auto* stop = static_cast<std::atomic<bool>*>(param);
    while (!*stop) Sleep(5);
    return 0;
}

TEST(Threads, RunSuspendedExitAndTerminate)
{
    std::atomic<int> counter{0};
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, Worker, &counter, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    Sleep(20);
    EXPECT_EQ(counter, 0);  // suspended until resumed
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(counter, 1);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 42u);
    CloseHandle(t);

    t = CreateThread(nullptr, 0, Exiter, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, plat::testing::kWaitLimitMs), DWORD(WAIT_OBJECT_0));
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(t);

    std::atomic<bool> stop{false};
    t = CreateThread(nullptr, 0, Stubborn, &stop, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 20), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateThread(t, 999));
    EXPECT_EQ(WaitForSingleObject(t, 0), DWORD(WAIT_OBJECT_0));
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 999u);
    stop = true;  // the thread itself finishes on its own; its code stays 999
    Sleep(20);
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
