// Message queues: posted and sent messages, timers, WM_PAINT, the message loop calls.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "plat/device.h"
#include "plat/server.h"
#include "user_internal.h"

namespace plat::user {

using namespace plat::wire;

// Runs the message queues: a thread takes sent messages, posted messages, due timers and paint
// requests in that order, and sleeps when there are none. GetMessageW, PeekMessageW and
// WaitMessage all go through FetchMessage, which calls ProcessSent first and WaitQueue last.
// Senders append to a queue under its mutex and then wake it; windows of other processes are
// reached through the server. A thread waiting for an answer goes on processing what is sent to
// it, so two threads can send to each other. Idle probes arrive as sent messages and are set aside
// until ThreadIdle holds.
void Complete(const std::shared_ptr<SentItem>& item, LRESULT result)
{
    // Stored before done is set, because the waiter reads the result as soon as it sees done.
    item->result = result;
    if (item->remote) {
        // With no open connection the answer is dropped. Conn() could start a new server, which
        // would not know this token.
        if (auto c = ExistingConn()) c->Send(SendReplyRequest{item->token, result});
    }
    ThreadQueue* waiter = item->waiter;
    item->done = true;
    if (waiter) waiter->Wake();
}

void ProcessSent(ThreadQueue& q)
{
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard<std::mutex> lk(q.m);
            if (q.sent.empty()) return;
            // Taken out before it is run, so that a window procedure which gets back here does not
            // run it twice. The mutex is free during the call, as the procedure may post or send
            // to this same queue.
            item = q.sent.front();
            q.sent.pop_front();
        }
        auto w = FindLocal(item->hwnd);
        // The thread is busy at this moment, so the probe is kept for AnswerIdleProbes. A probe
        // whose window is gone falls through and is completed with 0, which means not idle.
        if (w && item->msg == IdleProbeMessage()) {
            std::lock_guard<std::mutex> lk(q.m);
            q.idle_probes.push_back(item);
            continue;
        }
        // A message for a vanished window is still completed, with 0, or its sender would go on
        // waiting.
        LRESULT result = 0;
        if (w) {
            if (item->has_copydata) {
                // The structure lives on this stack and points into the item, so the receiver may
                // use lParam only during the call.
                COPYDATASTRUCT cds{item->copydata_tag, DWORD(item->copydata.size()),
                                   item->copydata.empty() ? nullptr : item->copydata.data()};
                result = CallProc(w, item->msg, item->wParam, LPARAM(&cds));
            } else {
                result = CallProc(w, item->msg, item->wParam, item->lParam);
            }
        }
        Complete(item, result);
    }
}

UINT IdleProbeMessage()
{
    // The number comes from the name alone, so a probe sent by one process is recognised in
    // another.
    static const UINT message = RegisterWindowMessageW(u"DorvaneInputIdleProbe");
    return message;
}

namespace {
std::atomic<int> g_source_fd{-1};
std::atomic<void (*)(int)> g_source_ready{nullptr};
std::atomic<int> g_source_waiters{0};  // threads waiting on the source now

// The message wait source has work that is not taken yet: what it delivers may be messages for
// this thread (a notice sent before an idle probe is handled before the probe is answered).
bool SourceReady()
{
    const int fd = g_source_fd.load();
    if (fd < 0 || !g_source_ready.load()) return false;
    pollfd p{fd, POLLIN, 0};
    // A zero time-out makes this a look, not a wait.
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

thread_local int t_taking = 0;  // this thread delivers what the source holds (it may nest)

void RunReady(void (*ready)(int), int fd)
{
    // A counter, not a flag: the end of a nested delivery must not make AnswerIdleProbes think the
    // outer one is over.
    ++t_taking;
    ready(fd);
    --t_taking;
}
}  // namespace

bool ThreadIdle(ThreadQueue& q, uint64_t soon_ms, uint64_t stale_ms)
{
    if (SourceReady()) return false;
    {
        std::lock_guard<std::mutex> lk(q.m);
        if (!q.posted.empty() || !q.sent.empty()) return false;
        const uint64_t now = NowMs();
        // With the defaults each timer already due means busy. With 250 and 1000 at time 5000, a
        // timer due from 4000 to 5250 counts, and one due at 3999 or 5251 does not. Testing for a
        // future time first keeps the unsigned subtraction from wrapping.
        for (const Timer& t : q.timers)
            if (t.due <= now + soon_ms && (t.due >= now || now - t.due <= stale_ms)) return false;
    }
    // The queue's mutex is released by now, so it is not held together with Lock() here.
    for (auto& w : LocalWindows()) {
        std::lock_guard<std::mutex> lk(Lock());
        if (w->queue.get() == &q && w->visible && !w->update.empty() && !w->destroying) return false;
    }
    return true;
}

// Called where a thread is about to wait. Most calls end at the first test, so a thread without
// probes does not touch the wait source.
void AnswerIdleProbes(ThreadQueue& q)
{
    std::vector<std::shared_ptr<SentItem>> probes;
    {
        std::lock_guard<std::mutex> lk(q.m);
        if (q.idle_probes.empty()) return;
    }
    // A report this thread has taken is not delivered yet: it is not idle.
    if (t_taking) return;
    // One that another thread of the process has taken from the wait source may still be on
    // its way here: taking what the source holds on this thread waits until it is delivered.
    TakeWaitSource();
    // When the delivery above brought new work, the probes stay in the queue and are tried again
    // before the next wait.
    if (!ThreadIdle(q)) return;
    {
        std::lock_guard<std::mutex> lk(q.m);
        probes.swap(q.idle_probes);
    }
    // Completed outside the mutex, since Complete may send to the server and wake another thread.
    // 1 is the result WaitInputIdle takes for idle.
    for (auto& item : probes) Complete(item, 1);
}

void WaitQueue(ThreadQueue& q, int timeout_ms, int extra_fd, bool* source_waits)
{
    const int fd = g_source_fd.load();
    void (*ready)(int) = g_source_ready.load();
    const bool source = fd >= 0 && ready;
    // poll() passes over the entries of negative descriptors.
    pollfd p[3] = {{q.efd, POLLIN, 0}, {source ? fd : -1, POLLIN, 0}, {extra_fd, POLLIN, 0}};
    // Counted through the poll and the delivery, so MessageWaitSourceWatched also holds while the
    // callback runs.
    if (source) ++g_source_waiters;
    int r = poll(p, 3, timeout_ms);
    const bool waits = r > 0 && source && (p[1].revents & POLLIN);
    if (source_waits)
        *source_waits = waits;
    else if (waits)
        RunReady(ready, fd);
    if (source) --g_source_waiters;
    // A time-out and an interrupted poll both return here, so a return does not mean that
    // something arrived; callers loop and look again.
    if (r <= 0) return;
    if (p[0].revents & POLLIN) q.Drain();
}

void TakeWaitSource()
{
    const int fd = g_source_fd.load();
    void (*ready)(int) = g_source_ready.load();
    // The callback runs without a poll first, so it must bear being called when the descriptor has
    // nothing to read.
    if (fd >= 0 && ready) RunReady(ready, fd);
}

namespace {

bool InRange(UINT msg, UINT min, UINT max)
{
    if (min == 0 && max == 0) return true;
    // WM_QUIT passes every range, or a loop with a narrow filter would never end.
    if (msg == WM_QUIT) return true;
    return msg >= min && msg <= max;
}

bool WindowMatches(HWND msg_hwnd, HWND filter)
{
    if (!filter) return true;
    // A filter of -1 selects messages posted to the thread itself, which have no window.
    if (filter == HWND(-1)) return msg_hwnd == nullptr;
    return msg_hwnd == filter;
}

// Milliseconds until the next timer of q is due (-1: none).
int NextTimerDelay(ThreadQueue& q)
{
    std::lock_guard<std::mutex> lk(q.m);
    if (q.timers.empty()) return -1;
    uint64_t now = NowMs();
    uint64_t next = UINT64_MAX;
    for (const Timer& t : q.timers) next = std::min(next, t.due);
    // Capped at a minute so that the value fits an int. A timer 90 seconds away gives 60000 now
    // and about 30000 on the next round.
    return next <= now ? 0 : int(std::min<uint64_t>(next - now, 60000));
}

}  // namespace

// Returns false only when wait is not set. Without remove the message stays where it is, but sent
// messages are still run, whatever the filter says.
bool FetchMessage(ThreadQueue& q, MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait)
{
    for (;;) {
        // Marked as looked at before the queue is read, so that what arrives during the look still
        // counts as news for MsgWaitForMultipleObjectsEx.
        q.news = false;
        q.last_look = NowMs();
        ProcessSent(q);
        {
            std::lock_guard<std::mutex> lk(q.m);
            // Posted messages and input, in order.
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                if (!InRange(it->message, min, max)) continue;
                if (!WindowMatches(it->hwnd, filter)) continue;
                *msg = *it;
                // The iterator is invalid after the erase, so the rest works on the copy in msg.
                // Key state changes only on removal; a peek leaves it alone.
                if (remove) {
                    q.posted.erase(it);
                    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
                        UINT vk = UINT(msg->wParam) & 0xFF;
                        q.keys[vk] = msg->message == WM_KEYDOWN;
                        if (vk == VK_LSHIFT || vk == VK_RSHIFT) q.keys[VK_SHIFT] = q.keys[vk];
                    }
                }
                q.last = *msg;
                return true;
            }
            // Timers that are due; a timer that fell behind fires once.
            if (InRange(WM_TIMER, min, max) && (min || max ? (WM_TIMER >= min && WM_TIMER <= max) : true)) {
                uint64_t now = NowMs();
                // The timer that has been due longest goes first, so one with a short period
                // cannot starve the others.
                Timer* best = nullptr;
                for (Timer& t : q.timers)
                    if (t.due <= now && WindowMatches(t.hwnd, filter) && (!best || t.due < best->due)) best = &t;
                if (best) {
                    *msg = MSG{best->hwnd, WM_TIMER, best->id, LPARAM(best->proc), DWORD(now), {0, 0}};
                    // The next time counts from now, not from the missed one: due at 1000 with a
                    // period of 100 and taken at 1350, it is next due at 1450.
                    if (remove) best->due = now + best->period;
                    q.last = *msg;
                    return true;
                }
            }
        }
        // WM_PAINT last, for visible windows with something to paint.
        if (InRange(WM_PAINT, min, max) && (min || max ? (WM_PAINT >= min && WM_PAINT <= max) : true)) {
            // The update list is not cleared here, so the same WM_PAINT comes again until painting
            // empties it.
            for (auto& w : LocalWindows()) {
                if (w->queue.get() != &q || !WindowMatches(w->hwnd, filter)) continue;
                bool due;
                {
                    std::lock_guard<std::mutex> lk(Lock());
                    due = w->visible && !w->update.empty() && !w->destroying;
                }
                if (due) {
                    *msg = MSG{w->hwnd, WM_PAINT, 0, 0, DWORD(NowMs()), {0, 0}};
                    q.last = *msg;
                    return true;
                }
            }
        }
        AnswerIdleProbes(q);
        if (!wait) return false;
        // Set only around the wait, since ScreenSettled reads it from other threads and takes it
        // to mean that no message is being handled.
        q.idle = true;
        WaitQueue(q, NextTimerDelay(q));
        q.idle = false;
    }
}

bool ScreenSettled()
{
    // A timer due this soon is an animation's next frame; one overdue for longer is one that
    // the thread's loop filters out and will not take.
    constexpr uint64_t kSoonMs = 250, kStaleMs = 1000;
    // One entry for each queue, as several windows may belong to one thread.
    std::vector<ThreadQueue*> queues;
    for (auto& w : LocalWindows())
        if (w->queue && w->queue->alive && std::find(queues.begin(), queues.end(), w->queue.get()) == queues.end())
            queues.push_back(w->queue.get());
    for (ThreadQueue* q : queues)
        if (!q->idle || !ThreadIdle(*q, kSoonMs, kStaleMs)) return false;
    return true;
}

}  // namespace plat::user

using namespace plat::user;
using namespace plat::wire;

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // -1 is not zero, so a loop that tests only for zero goes on after this error.
        return -1;
    }
    auto q = CurrentQueue();
    // The result can be ignored, because a waiting fetch returns only with a message.
    FetchMessage(*q, msg, hwnd, filterMin, filterMax, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto q = CurrentQueue();
    // A loop that only peeks does not reach WaitQueue, where the wake-up is otherwise drained.
    // Left pending, it would end the next wait at once.
    q->Drain();
    return FetchMessage(*q, msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    auto q = CurrentQueue();
    MSG m;
    // Nothing is removed, so the message found here is still there for the next GetMessageW or
    // PeekMessageW.
    FetchMessage(*q, &m, nullptr, 0, 0, false, true);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags)
{
    auto q = CurrentQueue();
    DWORD status = 0;
    {
        std::lock_guard<std::mutex> lk(q->m);
        if (!q->sent.empty()) status |= QS_SENDMESSAGE;
        // WM_MOUSEMOVE is tested before the mouse range because it lies inside it and would
        // otherwise be reported as a button.
        for (const MSG& m : q->posted) {
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                status |= QS_KEY;
            else if (m.message == WM_MOUSEMOVE)
                status |= QS_MOUSEMOVE;
            else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
                status |= QS_MOUSEBUTTON;
            else
                status |= QS_POSTMESSAGE;
        }
        uint64_t now = NowMs();
        for (const Timer& t : q->timers)
            if (t.due <= now) status |= QS_TIMER;
    }
    for (auto& w : LocalWindows()) {
        std::lock_guard<std::mutex> lk(Lock());
        if (w->queue == q && w->visible && !w->update.empty()) status |= QS_PAINT;
    }
    status &= flags;
    // Both halves carry the same bits: what is waiting is not separated from what is new since the
    // last call.
    return (status << 16) | status;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags)
{
    if (count != 0) {
        // Waiting on kernel objects together with the queue is not offered here.
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0xFFFFFFFF;
    }
    auto q = CurrentQueue();
    // An endless wait gets the largest time as its end, so the time-out test below does not
    // succeed.
    uint64_t end = milliseconds == 0xFFFFFFFF ? UINT64_MAX : NowMs() + milliseconds;
    for (;;) {
        ProcessSent(*q);
        // Without MWMO_INPUTAVAILABLE only what is new since the queue was last looked at
        // counts, so that messages a filtered peek leaves behind do not end every wait.
        DWORD status = GetQueueStatus(wakeMask);
        if ((flags & MWMO_INPUTAVAILABLE) && LOWORD(status)) return WAIT_OBJECT_0 + count;
        if (q->news && LOWORD(status)) return WAIT_OBJECT_0 + count;
        if (wakeMask & QS_TIMER) {
            std::lock_guard<std::mutex> lk(q->m);
            uint64_t now = NowMs();
            // A timer that came due after the last look ends the wait even without news. Only
            // FetchMessage moves last_look, so this holds until the thread fetches again.
            for (const Timer& t : q->timers)
                if (t.due <= now && t.due > q->last_look) return WAIT_OBJECT_0 + count;
        }
        uint64_t now = NowMs();
        if (now >= end) return WAIT_TIMEOUT;
        int timer = NextTimerDelay(*q);
        uint64_t left = end - now;
        int t = int(std::min<uint64_t>(left, 60000));
        if (timer >= 0 && timer < t) t = timer;
        // A timer that was due before the last look would give a delay of 0 and make this loop
        // spin, so it waits up to 10 ms instead.
        if (timer == 0) t = int(std::min<uint64_t>(left, 10));  // an old due timer: wait for news
        AnswerIdleProbes(*q);
        // A wait with a time limit has something to do when it is over.
        q->idle = milliseconds == 0xFFFFFFFF;
        WaitQueue(*q, t);
        q->idle = false;
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    UINT vk = UINT(msg->wParam);
    // Shift is read from the thread's queue, so this belongs on the thread that took the key
    // message, before it takes the next one.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    char16_t ch = 0;
    // Key 65 gives 'A' with shift and 97, 'a', without. A shifted digit is an index into the
    // string: '3' gives '#'.
    if (vk >= 'A' && vk <= 'Z')
        ch = char16_t(shift ? vk : vk + 32);
    else if (vk >= '0' && vk <= '9')
        ch = shift ? u")!@#$%^&*("[vk - '0'] : char16_t(vk);
    else if (vk == VK_SPACE)
        ch = u' ';
    else if (vk == VK_RETURN)
        ch = u'\r';
    else if (vk == VK_BACK)
        ch = 8;
    else if (vk == VK_ESCAPE)
        ch = 27;
    else if (vk == VK_MULTIPLY)
        ch = u'*';
    else if (vk == VK_ADD)
        ch = u'+';
    else if (vk == VK_OEM_PLUS)
        ch = shift ? u'+' : u'=';
    else if (vk == VK_OEM_MINUS)
        ch = shift ? u'_' : u'-';
    else if (vk == VK_OEM_PERIOD)
        ch = shift ? u'>' : u'.';
    else if (vk == VK_OEM_COMMA)
        ch = shift ? u'<' : u',';
    else if (vk == VK_OEM_2)
        ch = shift ? u'?' : u'/';
    if (!ch) return FALSE;
    auto w = FindLocal(msg->hwnd);
    auto q = w ? w->queue : CurrentQueue();
    {
        std::lock_guard<std::mutex> lk(q->m);
        // Put at the front so that the character follows its key-down directly, ahead of keys
        // already waiting behind it.
        q->posted.push_front(MSG{msg->hwnd, WM_CHAR, WPARAM(ch), msg->lParam, msg->time, msg->pt});
    }
    q->Wake();
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg) return 0;
    // FetchMessage puts the timer's procedure in lParam. It is called directly, so a timer without
    // a window works too.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    auto w = FindLocal(msg->hwnd);
    if (!w) return 0;
    return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    // A local window is served without the server. The test of alive keeps messages out of a queue
    // whose thread has ended.
    if (auto w = FindLocal(hwnd)) {
        if (!w->queue->alive) return FALSE;
        {
            std::lock_guard<std::mutex> lk(w->queue->m);
            w->queue->posted.push_back(MSG{hwnd, msg, wParam, lParam, DWORD(NowMs()), {0, 0}});
        }
        w->queue->Wake();
        return TRUE;
    }
    // A post to another process carries only numbers, and the lParam of WM_COPYDATA is a pointer
    // into this one. Handles with the low bit set are refused without asking the server.
    if (IsTagged(hwnd) || msg == WM_COPYDATA) {
        SetLastError(IsTagged(hwnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto c = Conn();
    if (!c) return FALSE;
    Found reply;
    if (c->Call(PostRequest{{FromHwnd(hwnd), msg, wParam, int64_t(lParam), {}}}, &reply) && reply.found) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Another thread must already have a live queue.
    auto q = threadId == GetCurrentThreadId() ? CurrentQueue() : QueueOfThread(threadId);
    if (!q || !q->alive) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lk(q->m);
        // With no window, DispatchMessageW ignores such a message; the thread's own loop has to
        // handle it.
        q->posted.push_back(MSG{nullptr, msg, wParam, lParam, DWORD(NowMs()), {0, 0}});
    }
    q->Wake();
    return TRUE;
}

void PostQuitMessage(int exitCode) { PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, WPARAM(exitCode), 0); }

// 0 may be the receiver's answer or a failure; the failures found here before and after the call
// set the last error. For a notify the result is just 1 for accepted and 0 for not.
static LRESULT SendRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool notify)
{
    auto c = Conn();
    if (!c || IsTagged(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::vector<uint8_t> data;
    if (msg == WM_COPYDATA) {
        // The bytes travel with the message; the receiver sees its own copy.
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds || (cds->cbData && !cds->lpData) || cds->cbData > kMaxCopyData) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The tag takes the first 8 bytes and the data follows, so 5 bytes of data make a block of
        // 13.
        data.resize(8 + cds->cbData);
        uint64_t tag = cds->dwData;
        std::memcpy(data.data(), &tag, 8);
        if (cds->cbData) std::memcpy(data.data() + 8, cds->lpData, cds->cbData);
        lParam = 0;
    }
    if (notify) {
        Found reply;
        return c->Call(PostRequest{{FromHwnd(hwnd), msg, wParam, int64_t(lParam), {}}}, &reply) && reply.found;
    }
    SendRequest::Reply reply;
    auto q = CurrentQueue();
    // The queue is passed along so that messages sent to this thread are handled while it waits;
    // otherwise two processes sending to each other would both hang.
    if (!c->Call(SendRequest{{FromHwnd(hwnd), msg, wParam, int64_t(lParam), std::move(data)}}, &reply, q.get()))
        return 0;
    if (!reply.ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return LRESULT(reply.result);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        // A broadcast reaches the windows of this process only and waits for no other thread.
        for (auto& w : LocalWindows()) SendLocal(w, msg, wParam, lParam, true);
        return 0;
    }
    if (auto w = FindLocal(hwnd)) return SendLocal(w, msg, wParam, lParam);
    if (FromHwnd(hwnd) == kDesktopHandle) return 0;
    return SendRemote(hwnd, msg, wParam, lParam, false);
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // For a local window the result is TRUE whatever becomes of the message.
    if (auto w = FindLocal(hwnd)) {
        SendLocal(w, msg, wParam, lParam, true);
        return TRUE;
    }
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SendRemote(hwnd, msg, wParam, lParam, true) ? TRUE : FALSE;
}

DWORD GetMessagePos()
{
    auto q = CurrentQueue();
    // Taken from the last message fetched, including one that was only peeked at.
    return DWORD(MAKELONG(q->last.pt.x, q->last.pt.y));
}

LONG GetMessageTime() { return LONG(CurrentQueue()->last.time); }

UINT RegisterWindowMessageW(LPCWSTR name)
{
    // Stable across the processes of the device: derived from the name.
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint32_t h = 2166136261u;
    for (const WCHAR* p = name; *p; ++p) {
        WCHAR c = *p;
        // ASCII letters are folded to capitals, so names that differ only in case get the same
        // number.
        if (c >= 'a' && c <= 'z') c = WCHAR(c - 32);
        h = (h ^ c) * 16777619u;
    }
    // The remainder is 0 to 0x3FFE, which keeps the result between 0xC000 and 0xFFFE.
    return 0xC000 + (h % 0x3FFF);
}

// ---- timers ----

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = FindLocal(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        q = w->queue;
    } else {
        q = CurrentQueue();
    }
    // A period of 0 would leave the timer due again at the very moment it was taken.
    if (elapse < 1) elapse = 1;
    std::lock_guard<std::mutex> lk(q->m);
    if (!hwnd) {
        // Without a window the given id counts only if it names a running timer, which is then
        // restarted. Otherwise a new one is made from the counter, the first being 0x7F01, and the
        // caller must use the returned id.
        bool exists = id && std::any_of(q->timers.begin(), q->timers.end(),
                                        [&](const Timer& t) { return !t.hwnd && t.id == id; });
        if (!exists) id = ++q->next_timer_id;
    }
    // Setting an id again restarts it.
    auto& t = q->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; }), t.end());
    t.push_back(Timer{hwnd, id, elapse, NowMs() + elapse, proc});
    // The thread may be asleep for a time worked out before this timer existed; waking it makes it
    // compute the delay again.
    q->Wake();
    // A window's timer may have id 0, but 0 means failure here, so 1 is returned. KillTimer still
    // needs the 0.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = FindLocal(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue;
    } else {
        q = CurrentQueue();
    }
    std::lock_guard<std::mutex> lk(q->m);
    auto& t = q->timers;
    // FetchMessage makes WM_TIMER on demand, so once the entry is gone there is no queued message
    // to remove.
    auto it = std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    bool found = it != t.end();
    t.erase(it, t.end());
    if (!found) SetLastError(ERROR_INVALID_PARAMETER);
    return found ? TRUE : FALSE;
}

// ---- default processing ----

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Painting nothing still has to mark the window as painted, or FetchMessage would give
        // WM_PAINT again and again.
        if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 0;  // no background brush: nothing is erased
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            // Focus is set only from the window's own thread, and only when it is elsewhere.
            if (auto w = FindLocal(hwnd))
                if (w->queue == CurrentQueue() && GetFocus() != hwnd) SetFocus(hwnd);
        } else if (GetFocus() == hwnd) {
            SetFocus(nullptr);
        }
        return 0;
    case WM_GETTEXT: return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), int(wParam));
    case WM_GETTEXTLENGTH: return GetWindowTextLengthW(hwnd);
    case WM_SETTEXT: return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    default: return 0;
    }
}

namespace plat {

bool WaitInputIdle(HWND hwnd, int timeout_ms)
{
    // A negative limit counts as 0: an own window that is idle already still gives true, while a
    // remote one gives false at once.
    const uint64_t deadline = NowMs() + uint64_t(timeout_ms < 0 ? 0 : timeout_ms);
    auto me = CurrentQueue();
    if (auto w = FindLocal(hwnd)) {
        // A thread cannot wait for itself to become idle, so it runs its own message loop until
        // nothing is left or the time is over.
        if (w->queue == me) {
            // This thread's own window: it is idle once everything queued for it is handled.
            while (!ThreadIdle(*me)) {
                if (NowMs() >= deadline) return false;
                MSG m;
                while (FetchMessage(*me, &m, nullptr, 0, 0, true, false)) {
                    if (m.message == WM_QUIT) {
                        // The quit was meant for the loop outside, so it is posted again with its
                        // exit code before giving up.
                        PostQuitMessage(int(m.wParam));
                        return false;
                    }
                    TranslateMessage(&m);
                    DispatchMessageW(&m);
                }
            }
            return true;
        }
        // Shared with the queue, so the item stays valid there when this call gives up first.
        auto item = std::make_shared<SentItem>();
        item->hwnd = hwnd;
        item->msg = IdleProbeMessage();
        item->waiter = me.get();
        if (!w->queue->alive) return false;
        {
            std::lock_guard<std::mutex> lk(w->queue->m);
            w->queue->sent.push_back(item);
        }
        w->queue->Wake();
        while (!item->done) {
            ProcessSent(*me);
            const uint64_t now = NowMs();
            if (item->done) break;
            if (now >= deadline || !w->queue->alive || !FindLocal(hwnd)) return false;
            // Waits at most 50 ms at a time, so that a window or thread that ended without
            // answering is noticed.
            WaitQueue(*me, int(std::min<uint64_t>(deadline - now, 50)));
        }
        return item->result == 1;
    }
    auto c = Conn();
    if (!c || IsTagged(hwnd) || FromHwnd(hwnd) == kDesktopHandle) return false;
    SendRequest::Reply reply;
    const uint64_t now = NowMs();
    if (now >= deadline ||
        !c->Call(SendRequest{{FromHwnd(hwnd), IdleProbeMessage(), 0, 0, {}}}, &reply, me.get(), int(deadline - now)))
        return false;
    // A reply of 0 means that the window was gone before the probe was read.
    return reply.ok && reply.result == 1;
}

}  // namespace plat

namespace plat {

void SetMessageWaitSource(int fd, void (*ready)(int fd))
{
    // The callback is stored before the descriptor, since WaitQueue reads them in the opposite
    // order and uses the source only when both are set.
    user::g_source_ready.store(fd >= 0 ? ready : nullptr);
    user::g_source_fd.store(fd >= 0 && ready ? fd : -1);
}

// Tells only of this moment: a thread may start or end its wait right after the count is read.
bool MessageWaitSourceWatched() { return user::g_source_waiters.load() > 0; }

}  // namespace plat
