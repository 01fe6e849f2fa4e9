// Platform-internal: the process's table of kernel handles. Other platform libraries register
// their own objects here so that CloseHandle and the wait functions reach them.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "../windef.h"

namespace plat {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// An object the wait functions can wait on. Ready and Take are called with the wait lock
// held; an object that changes its state takes the lock (WaitLock) and calls WakeWaiters.
class Waitable : public KernelObject {
public:
    // `since` is the pulse generation seen when the wait began (see PulseGeneration).
    virtual bool Ready(DWORD thread_id, uint64_t since) = 0;
    // Consumes the signal (auto-reset events, mutex ownership). Called only after Ready.
    virtual void Take(DWORD thread_id, uint64_t since) {}
    // Objects whose state changes without a WakeWaiters call (other processes ending) answer
    // true; the waiter then checks again every few milliseconds.
    virtual bool NeedsPolling() const { return false; }
    virtual void AddWaiter() {}
    virtual void RemoveWaiter() {}
};

// Registers an object; answers its new handle (never NULL nor INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE h)
{
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
// Drops the handle; the object lives on while someone still holds it. False if unknown.
bool UnregisterHandle(HANDLE h);

// The one lock and wake-up of all waitable objects of the process.
std::mutex& WaitLock();
void WakeWaiters();              // with WaitLock held
uint64_t PulseGeneration();      // with WaitLock held
uint64_t NextPulseGeneration();  // with WaitLock held: starts a new generation, answers it

}  // namespace plat
