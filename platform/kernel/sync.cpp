// Critical sections, events, mutexes, the wait functions, threads and thread-local slots.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel_internal.h"
#include "plat/handles.h"
#include "windows.h"

namespace {

// Provides waitable events, mutexes and threads, along with critical sections, atomic operations
// and thread-local slots. The waitable objects share one lock and one condition: a change is made
// with the lock held and followed by WakeWaiters, and each blocked Wait then tests its own objects
// again. Ready only asks whether an object would satisfy the wait, and Take then consumes the
// signal or ownership under the same lock. Critical sections and slots stay outside this scheme
// and have their own locking.
DWORD ThreadId()
{
    thread_local DWORD id = DWORD(syscall(SYS_gettid));
    return id;
}

// ---- Events and mutexes ----

class EventObject : public plat::Waitable {
public:
    EventObject(bool manual, bool initial) : manual_(manual), signalled_(initial) {}
    bool Ready(DWORD, uint64_t since) override
    {
        // Besides a set event, a pulse newer than the start of the wait also satisfies it. An
        // auto-reset event needs a token left too, so one pulse releases one waiter.
        return signalled_ || (pulse_ > since && (manual_ || pulse_tokens_ > 0));
    }
    void Take(DWORD, uint64_t since) override
    {
        // A standing signal is used up before a pulse token. Manual-reset events are left
        // unchanged, so other waiters can pass as well.
        if (signalled_) {
            if (!manual_) signalled_ = false;
        } else if (!manual_ && pulse_tokens_ > 0) {
            --pulse_tokens_;
        }
    }
    void AddWaiter() override { ++waiters_; }
    void RemoveWaiter() override { --waiters_; }
    // All with the wait lock held.
    void Set() { signalled_ = true; }
    void Reset() { signalled_ = false; }
    void Pulse()
    {
        // A pulse leaves the event reset, even if it was set before.
        signalled_ = false;
        if (waiters_ == 0) return;  // nobody waiting: the pulse is lost
        // Ready compares this with the generation the waiter noted at its start, which is how
        // threads already waiting are told from later ones.
        pulse_ = plat::NextPulseGeneration();
        pulse_tokens_ = manual_ ? waiters_ : 1;
    }

private:
    bool manual_;
    bool signalled_;
    int waiters_ = 0;
    uint64_t pulse_ = 0;
    int pulse_tokens_ = 0;
};

// Owner 0 means free. The owning thread can take the mutex again, and each Take needs its own
// Release: after two takes, the first release only lowers the count to 1 and others still wait.
class MutexObject : public plat::Waitable {
public:
    bool Ready(DWORD tid, uint64_t) override { return owner_ == 0 || owner_ == tid; }
    void Take(DWORD tid, uint64_t) override
    {
        owner_ = tid;
        ++count_;
    }
    bool Release(DWORD tid)
    {
        // Only the owner may release; ReleaseMutex turns this refusal into ERROR_NOT_OWNER.
        if (owner_ != tid || count_ == 0) return false;
        if (--count_ == 0) owner_ = 0;
        return true;
    }

private:
    DWORD owner_ = 0;
    int count_ = 0;
};

// ---- Threads ----

struct ThreadExit {
    DWORD code;
};

class ThreadObject : public plat::Waitable {
public:
    // ended_ is set once and not cleared, so a finished thread satisfies every later wait.
    bool Ready(DWORD, uint64_t) override { return ended_; }
    // With the wait lock held.
    bool ended_ = false;
    // Reported by GetExitCodeThread until the thread ends.
    DWORD code_ = STILL_ACTIVE;
    // The thread's start is held back while this is above zero.
    int suspend_ = 0;
    int priority_ = THREAD_PRIORITY_NORMAL;
    DWORD id_ = 0;
    bool started_ = false;
};

// Set only in threads made by CreateThread, while their start routine runs; null in the program's
// main thread.
thread_local std::shared_ptr<ThreadObject> t_self;

void Finish(const std::shared_ptr<ThreadObject>& self, DWORD code)
{
    std::lock_guard<std::mutex> guard(plat::WaitLock());
    if (!self->ended_) {  // TerminateThread may have ended it already
        self->ended_ = true;
        self->code_ = code;
    }
    plat::WakeWaiters();
}

// Waits for the objects; answers the index of the one taken (or 0 for wait-all),
// WAIT_TIMEOUT or WAIT_FAILED.
DWORD Wait(const std::vector<std::shared_ptr<plat::Waitable>>& objects, bool all, DWORD ms)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    DWORD tid = ThreadId();
    bool polling = false;
    // A single object that needs polling puts the whole wait on short time slices.
    for (auto& o : objects) polling |= o->NeedsPolling();

    std::unique_lock<std::mutex> lock(plat::WaitLock());
    // Read under the lock before the first test, so a pulse sent during the sleep below counts as
    // newer.
    uint64_t since = plat::PulseGeneration();
    // Must come before any sleep: sleeping gives up the lock, and a Pulse that then sees no
    // waiters is lost.
    for (auto& o : objects) o->AddWaiter();
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (all) {
            bool ready = true;
            // First only asks, then takes below. Nothing is taken until all objects are ready, so
            // a wait-all that times out holds none of them.
            for (auto& o : objects) ready = ready && o->Ready(tid, since);
            if (ready) {
                for (auto& o : objects) o->Take(tid, since);
                result = WAIT_OBJECT_0;
                break;
            }
        } else {
            bool done = false;
            // If several objects are ready, the lowest index wins, and only that one is taken.
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->Ready(tid, since)) {
                    objects[i]->Take(tid, since);
                    result = WAIT_OBJECT_0 + DWORD(i);
                    done = true;
                    break;
                }
            }
            if (done) break;
        }
        // A zero timeout ends here after one test without sleeping.
        if (ms == 0) break;
        auto& cv = plat::WaitCondition();
        if (polling) {
            auto next = Clock::now() + std::chrono::milliseconds(5);
            // The last slice is shortened so that polling does not run past the deadline.
            if (ms != INFINITE && next > deadline) next = deadline;
            cv.wait_until(lock, next);
        } else if (ms == INFINITE) {
            // A wake-up meant for another object, or a spurious one, is harmless because the loop
            // tests again.
            cv.wait(lock);
        } else {
            cv.wait_until(lock, deadline);
        }
        if (ms != INFINITE && Clock::now() >= deadline) {
            // Look once more before giving up.
            ms = 0;
        }
    }
    // Every exit from the loop comes through here with the lock held, which keeps the waiter
    // counts balanced.
    for (auto& o : objects) o->RemoveWaiter();
    return result;
}

std::shared_ptr<ThreadObject> ThreadFromHandle(HANDLE h)
{
    // The pseudo-handle is not looked up in the handle table. The result is null on the main
    // thread, so callers must check it.
    if (h == GetCurrentThread()) return t_self;
    return plat::LookupHandleAs<ThreadObject>(h);
}

}  // namespace

// ---- Critical sections ----

namespace {
// Recursive, because the thread inside a critical section may enter it again.
struct CsImpl {
    std::recursive_mutex mutex;
};
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    if (!cs) return;
    cs->impl = new CsImpl;
    cs->owner = 0;
    cs->recursion = 0;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    // A second delete finds a null impl and does nothing.
    if (!cs || !cs->impl) return;
    delete static_cast<CsImpl*>(cs->impl);
    cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    static_cast<CsImpl*>(cs->impl)->mutex.lock();
    // owner and recursion are written only after the lock is won, so the mutex itself protects
    // them.
    cs->owner = ThreadId();
    ++cs->recursion;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    if (!static_cast<CsImpl*>(cs->impl)->mutex.try_lock()) return FALSE;
    cs->owner = ThreadId();
    ++cs->recursion;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    // Must happen before the unlock; afterwards another thread may already have written its own
    // id.
    if (--cs->recursion == 0) cs->owner = 0;
    static_cast<CsImpl*>(cs->impl)->mutex.unlock();
}

// ---- Events ----

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manual_reset, BOOL initial_state, LPCWSTR name)
{
    // Named events are not shared between processes here; each name gives a private event.
    return plat::RegisterHandle(std::make_shared<EventObject>(manual_reset, initial_state));
}

// Shared path of set, reset and pulse: resolves the handle, runs the operation under the wait lock
// and wakes the waiters, which decide for themselves whether anything changed for them.
static BOOL WithEvent(HANDLE h, void (EventObject::*op)())
{
    auto e = plat::LookupHandleAs<EventObject>(h);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(plat::WaitLock());
    ((*e).*op)();
    plat::WakeWaiters();
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return WithEvent(event, &EventObject::Set); }
BOOL ResetEvent(HANDLE event) { return WithEvent(event, &EventObject::Reset); }
BOOL PulseEvent(HANDLE event) { return WithEvent(event, &EventObject::Pulse); }

BOOL EventModify(HANDLE event, DWORD func)
{
    switch (func) {
    case EVENT_PULSE: return PulseEvent(event);
    case EVENT_RESET: return ResetEvent(event);
    case EVENT_SET: return SetEvent(event);
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initial_owner, LPCWSTR name)
{
    auto m = std::make_shared<MutexObject>();
    if (initial_owner) {
        std::lock_guard<std::mutex> guard(plat::WaitLock());
        // Owned before the handle exists, so no other thread can take it first.
        m->Take(ThreadId(), 0);
    }
    return plat::RegisterHandle(m);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto m = plat::LookupHandleAs<MutexObject>(mutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(plat::WaitLock());
    if (!m->Release(ThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    plat::WakeWaiters();
    return TRUE;
}

// ---- Waits ----

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjects(1, &h, FALSE, ms); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD ms)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The shared pointers keep the objects alive for the whole wait, even if a handle is closed
    // meanwhile.
    std::vector<std::shared_ptr<plat::Waitable>> objects;
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<plat::Waitable> w;
        if (handles[i] == GetCurrentThread())
            w = t_self;
        else
            w = plat::LookupHandleAs<plat::Waitable>(handles[i]);
        if (!w) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(w));
    }
    return Wait(objects, wait_all, ms);
}

// Increment and decrement return the new value, exchange the old one.
LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* p, LONG value) { return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin stores the current value in comparand; on a match the two are
    // equal already. So the old value is returned either way: with 5 stored, comparand 4 returns 5
    // and changes nothing, comparand 5 returns 5 and stores the new value.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- Threads ----

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD thread_id)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Held by both the handle and the thread's own function, so neither closing the handle nor
    // ending the thread leaves the other with a dead object.
    auto self = std::make_shared<ThreadObject>();
    self->suspend_ = (flags & CREATE_SUSPENDED) ? 1 : 0;
    HANDLE h = plat::RegisterHandle(self);
    try {
        std::thread([self, start, param] {
            {
                std::unique_lock<std::mutex> lock(plat::WaitLock());
                self->id_ = ThreadId();
                // Set before the suspend loop; otherwise CreateThread, which waits for it, would
                // hang on a thread created suspended.
                self->started_ = true;
                plat::WakeWaiters();
                while (self->suspend_ > 0 && !self->ended_) plat::WaitCondition().wait(lock);
                if (self->ended_) return;  // terminated before it ran
            }
            // Must precede the start routine, since ExitThread and the current-thread handle
            // depend on it.
            t_self = self;
            DWORD code = 0;
            try {
                code = start(param);
            } catch (const ThreadExit& e) {
                code = e.code;
            }
            Finish(self, code);
            t_self.reset();
        }).detach();
    } catch (const std::system_error&) {
        // The handle was registered before the thread existed, so a failed start has to take it
        // back.
        plat::UnregisterHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The id is known only once the new thread has run, so the creator waits for it before
    // returning.
    std::unique_lock<std::mutex> lock(plat::WaitLock());
    while (!self->started_) plat::WaitCondition().wait(lock);
    if (thread_id) *thread_id = self->id_;
    return h;
}

void ExitThread(DWORD code)
{
    // The exception unwinds to the catch in CreateThread's function, running destructors on the
    // way. Code between the two must let ThreadExit pass, or the thread does not end here.
    if (t_self) throw ThreadExit{code};
    // The program's main thread: ends the process, as its last thread would.
    ExitProcess(code);
}

BOOL TerminateThread(HANDLE thread, DWORD code)
{
    auto t = ThreadFromHandle(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(plat::WaitLock());
    // The first recorded exit code stays. Marking the thread ended satisfies waits on it and makes
    // a still suspended one return without running its start routine; it does not interrupt code
    // already running.
    if (!t->ended_) {
        t->ended_ = true;
        t->code_ = code;
    }
    plat::WakeWaiters();
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD code)
{
    auto t = ThreadFromHandle(thread);
    if (!t || !code) {
        // A bad handle is reported ahead of a null code pointer.
        SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(plat::WaitLock());
    *code = t->code_;
    return TRUE;
}

DWORD ResumeThread(HANDLE thread)
{
    auto t = ThreadFromHandle(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    std::lock_guard<std::mutex> guard(plat::WaitLock());
    // The count before the call is returned: 1 means this call let the thread start, 0 that it was
    // not held.
    DWORD previous = DWORD(t->suspend_);
    if (t->suspend_ > 0 && --t->suspend_ == 0) plat::WakeWaiters();
    return previous;
}

DWORD SuspendThread(HANDLE thread)
{
    // A running thread cannot be stopped from outside here; only a thread that has not yet
    // started can be held back.
    auto t = ThreadFromHandle(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return DWORD(-1);
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    auto t = ThreadFromHandle(thread);
    // The main thread has no ThreadObject, so its pseudo-handle is accepted without storing
    // anything, and GetThreadPriority answers normal for it.
    if (!t && thread != GetCurrentThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Smaller numbers are more urgent here, so time-critical is the lower bound and idle the
    // upper.
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (t) {
        std::lock_guard<std::mutex> guard(plat::WaitLock());
        // Only recorded for GetThreadPriority; scheduling is not changed.
        t->priority_ = priority;
    }
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    auto t = ThreadFromHandle(thread);
    if (!t) return thread == GetCurrentThread() ? THREAD_PRIORITY_NORMAL : THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> guard(plat::WaitLock());
    return t->priority_;
}

DWORD GetCurrentThreadId() { return ThreadId(); }
DWORD GetCurrentProcessId() { return DWORD(getpid()); }

void Sleep(DWORD ms)
{
    if (ms == INFINITE) {
        // pause returns after a handled signal, so it is repeated to sleep forever.
        for (;;) pause();
    }
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- Thread-local slots ----

namespace {
constexpr DWORD kTlsSlots = 64;
std::mutex g_tls_lock;
// Shared by all threads and guarded by g_tls_lock, while the values in t_tls belong to each thread
// and start as null.
bool g_tls_used[kTlsSlots];
thread_local LPVOID t_tls[kTlsSlots];
}  // namespace

DWORD TlsAlloc()
{
    std::lock_guard<std::mutex> guard(g_tls_lock);
    // Hands out the lowest free index.
    for (DWORD i = 0; i < kTlsSlots; ++i) {
        if (!g_tls_used[i]) {
            g_tls_used[i] = true;
            return i;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index)
{
    std::lock_guard<std::mutex> guard(g_tls_lock);
    if (index >= kTlsSlots || !g_tls_used[index]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    g_tls_used[index] = false;
    return TRUE;
}

LPVOID TlsGetValue(DWORD index)
{
    if (index >= kTlsSlots) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Null is also a legal stored value, so the cleared error lets a caller tell it from a bad
    // index.
    SetLastError(ERROR_SUCCESS);
    return t_tls[index];
}

BOOL TlsSetValue(DWORD index, LPVOID value)
{
    if (index >= kTlsSlots) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Touches only the calling thread's array, so no lock is needed.
    t_tls[index] = value;
    return TRUE;
}
