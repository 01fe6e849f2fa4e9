/*
 * Polls conditions, windows and child processes against a steady-clock deadline, and moves the
 * device's clocks by rewriting their stored offsets. The deadlines use the host's clock, so moving
 * the device's clocks does not shorten or lengthen a wait. The tick moves all end in
 * MoveTickClock, which adds to the offset already stored, so successive moves add up.
 */
#include "wait.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plat/device.h"
#include "plat/server.h"
#include "plat/text.h"

namespace plat::testing {

namespace {

using Clock = std::chrono::steady_clock;

// How often a condition is looked at.
constexpr auto kLookEvery = std::chrono::milliseconds(10);

// Moves the tick clock by `ms` modulo 2^32 (so a "negative" move goes back).
void MoveTickClock(DWORD ms)
{
    // A move back by 40 arrives as 4294967256; added to an offset of 100 and masked to 32 bits it
    // leaves 60.
    const uint64_t offset = std::strtoull(plat::GetDeviceSetting("tick_offset", "0").c_str(), nullptr, 0);
    if (!plat::SetDeviceSetting("tick_offset", std::to_string((offset + ms) & 0xFFFFFFFFULL)))
        ADD_FAILURE() << "the device's tick clock could not be moved";
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(kLookEvery);
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts, and a time-out of 0 still looks once.
    return condition();
}

void PumpMessages()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit message is posted again for an outer loop to see. Returning at once
            // matters, since this loop would otherwise fetch it again without end.
            PostQuitMessage(int(m.wParam));
            return;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        PumpMessages();
        if (condition()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Sleeps for at most 10 ms or the time left, but wakes early when a message arrives, so
        // conditions that no message announces are still polled.
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::min(left, kLookEvery).count()), QS_ALLINPUT, 0);
    }
}

bool Painted(HWND hwnd) { return IsWindowVisible(hwnd) && !GetUpdateRect(hwnd, nullptr, FALSE); }

bool WaitIdle(HWND hwnd, int timeoutMs) { return plat::WaitInputIdle(hwnd, timeoutMs); }

int WaitExit(pid_t pid, int timeoutMs)
{
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A return of 0 means the child is still running. A child ended by a signal gives -1, as
        // does a failed waitpid, for instance when pid is no child of this process.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        std::this_thread::sleep_for(kLookEvery);
    }
    kill(pid, SIGKILL);
    // This wait blocks until the killed child is reaped, so that no zombie stays behind.
    waitpid(pid, &status, 0);
    return -1;
}

std::string WindowList()
{
    std::string out;
    for (const plat::WindowInfo& w : plat::ListWindows())
        out += plat::WideToUtf8(w.class_name.data(), w.class_name.size()) + (w.visible ? "+" : "-") + "z" +
               std::to_string(w.z) + " ";
    return out;
}

void LetTimePass(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void AdvanceTickClock(int ms) { MoveTickClock(DWORD(ms)); }

// The unsigned sum wraps on purpose. With since 1000 and ms 500, a clock at 1200 moves ahead by
// 300, and one at 1700 moves by 4294967096, which is 200 back.
void AdvanceTickClockTo(DWORD since, DWORD ms) { MoveTickClock(since + ms - GetTickCount()); }

void PassTickGuard(int ms)
{
    // The window may close while it is waited for, so a failed wait counts only if the window
    // still exists afterwards.
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.visible && IsWindow(w.hwnd) && !WaitIdle(w.hwnd) && IsWindow(w.hwnd))
            ADD_FAILURE() << "a program on the screen is never idle: " << WindowList();
    AdvanceTickClock(ms);
}

void AdvanceDeviceClocks(int ms)
{
    AdvanceTickClock(ms);
    // This offset is kept in seconds with three decimals, unlike the tick offset in milliseconds:
    // 1.5 moved by 250 ms is stored as 1.750.
    const double offset = std::strtod(plat::GetDeviceSetting("clock_offset", "0").c_str(), nullptr);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", offset + ms / 1000.0);
    if (!plat::SetDeviceSetting("clock_offset", text)) ADD_FAILURE() << "the device's clock could not be moved";
}

}  // namespace plat::testing
