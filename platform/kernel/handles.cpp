// Last error, the handle table, CloseHandle and DuplicateHandle.
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "plat/handles.h"
#include "windows.h"

namespace {

// Handles are numbers that map to shared ownership of kernel objects. RegisterHandle stores a
// reference under a fresh number, LookupHandle hands out another reference, and UnregisterHandle
// drops the one in the table, so an object lives until its last holder lets go. One mutex guards
// the table; another belongs to the wait state with its condition variable and pulse counter. The
// last error is kept per thread, so a failing call sets it without a lock.
thread_local DWORD t_last_error = 0;

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<plat::KernelObject>> objects;
    uintptr_t next = 0x1000;
};

Table& Handles()
{
    static Table* table = new Table;  // lives to the end of the process: threads may outlive main
    return *table;
}

}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }

namespace plat {

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object)
{
    if (!object) return nullptr;
    Table& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = t.next;
    t.next += 4;  // even values, never reused while the process runs
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h)
{
    Table& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    // The caller gets its own reference, so a CloseHandle on another thread cannot destroy the
    // object while it is in use.
    return it == t.objects.end() ? nullptr : it->second;
}

bool UnregisterHandle(HANDLE h)
{
    // Declared before the guard because locals die in reverse order: the mutex is released first,
    // then the object goes. A destructor that itself closed a handle would otherwise lock the same
    // mutex twice.
    std::shared_ptr<KernelObject> doomed;  // destroyed outside the table lock
    Table& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

namespace {
struct WaitState {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t pulse = 1;
};
WaitState& Waits()
{
    static WaitState* state = new WaitState;
    return *state;
}
}  // namespace

std::mutex& WaitLock() { return Waits().lock; }
void WakeWaiters() { Waits().changed.notify_all(); }
uint64_t PulseGeneration() { return Waits().pulse; }
uint64_t NextPulseGeneration() { return ++Waits().pulse; }

// Used by the wait functions (sync.cpp).
std::condition_variable& WaitCondition() { return Waits().changed; }

}  // namespace plat

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

BOOL CloseHandle(HANDLE h)
{
    // These two are fixed values without a table entry, so closing them succeeds and changes
    // nothing.
    if (h == GetCurrentProcess() || h == GetCurrentThread()) return TRUE;
    if (!plat::UnregisterHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options)
{
    if (source_process != GetCurrentProcess() || target_process != GetCurrentProcess() || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = plat::LookupHandle(source);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = plat::RegisterHandle(object);
    // Source and copy are separate entries for one object, so the copy stays valid when the source
    // is closed. The failing returns above leave the source open.
    if (options & DUPLICATE_CLOSE_SOURCE) plat::UnregisterHandle(source);
    return TRUE;
}
