// Waiting in tests: for a condition (with or without this thread's messages dispatched), for a
// window of this thread to be painted, for another program's window to be input-idle and for a
// program to end. Every wait has one generous limit, for a loaded machine running sanitizer
// builds; none waits a fixed time for something to happen.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include <windows.h>

namespace plat::testing {

// How long a test waits for anything before it gives up.
constexpr int kWaitLimitMs = 30000;

// Looks at a condition until it holds; false once the time-out has passed and it still does not.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitLimitMs);

// The same, dispatching this thread's messages before each look, so that its windows paint,
// its timers run and what other threads and programs send it arrives.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWaitLimitMs);

// Dispatches this thread's messages that are queued now; WM_QUIT is put back and ends it.
void PumpMessages();

// A window of this thread is shown and has nothing left to paint.
bool Painted(HWND hwnd);

// The thread that owns `hwnd` (another thread or program) has handled everything sent to it
// and painted (plat::WaitInputIdle); false when it does not become idle within the time-out.
bool WaitIdle(HWND hwnd, int timeoutMs = kWaitLimitMs);

// Waits for a child process to end: its exit code, or -1 when it did not exit normally or had
// to be killed after the time-out.
int WaitExit(pid_t pid, int timeoutMs = kWaitLimitMs);

// The device's windows from the top (class, + shown or - hidden, z order), for failure messages.
std::string WindowList();

// Lets `ms` of time pass where the time itself is what a test needs (a call's talk time, a
// guard period running out): a lower bound, never a wait for something to happen.
void LetTimePass(int ms);

// Moves the device's tick clock (GetTickCount in every process) `ms` ahead, so that a guard
// period measured on it runs out without the test waiting for it. A move that cannot be stored
// fails the test.
void AdvanceTickClock(int ms);

// Moves the tick clock so that exactly `ms` have passed since the tick `since` (back, when more
// has passed already).
void AdvanceTickClockTo(DWORD since, DWORD ms);

// Moves the tick clock `ms` ahead once every program with a shown window is input-idle, so that
// a guard started by the last input a program was sent (a menu or a screen it closed) is
// started before the move, not after it.
void PassTickGuard(int ms);

// Moves the tick clock and the device's clock (GetSystemTime in every process) `ms` ahead: time
// that passes for what both measure, such as the length of a call.
void AdvanceDeviceClocks(int ms);

}  // namespace plat::testing
