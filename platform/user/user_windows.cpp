// Window classes, windows and their properties, activation, focus and capture.
#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include <aygshell.h>

#include "plat/device.h"
#include "plat/server.h"
#include "user_internal.h"

namespace plat::user {

using namespace plat::wire;

namespace {

// A registered window class, found by name or by atom. wc holds the caller's values with both
// string pointers cleared, since those strings may not outlive the registration.
struct ClassEntry {
    ATOM atom;
    std::u16string name;
    WNDCLASSW wc;
};

// Made on first use and never destroyed: usable from static initialisers and at exit.
std::mutex& Mu()
{
    static auto* m = new std::mutex();
    return *m;
}
// Guarded by Mu(). The map's reference keeps a window object alive; code that holds its own
// shared_ptr can still use the object after ForgetWindow.
std::map<HWND, std::shared_ptr<Window>>& Windows()
{
    static auto* w = new std::map<HWND, std::shared_ptr<Window>>();
    return *w;
}
// Guarded by Mu(). The references are weak so that the map does not keep a queue alive once its
// thread and windows have let go of it.
std::map<DWORD, std::weak_ptr<ThreadQueue>>& Queues()
{
    static auto* q = new std::map<DWORD, std::weak_ptr<ThreadQueue>>();
    return *q;
}
std::vector<ClassEntry>& Classes()
{
    static auto* c = new std::vector<ClassEntry>();
    return *c;
}
// Guarded by Lock(). Atoms run from 0xC000 to 0xFFFF; the next increment overflows the 16-bit
// value to 0, and RegisterClassW then starts again at 0xC000.
ATOM g_next_atom = 0xC000;
// Empty until the thread first calls CurrentQueue, which other code should use instead of reading
// this directly.
thread_local std::shared_ptr<ThreadQueue> t_queue;

// Null gives an empty string. An atom must not be passed, since the pointer is read up to the
// terminating zero.
std::u16string Text(LPCWSTR s)
{
    if (!s) return {};
    std::u16string r;
    while (*s) r.push_back(*s++);
    return r;
}

// The device's directory keeps names and titles up to this length.
constexpr size_t kMaxDirectoryText = 1024;
// Registration, title changes and FindWindowW all cut with this, so a search for a longer name
// still meets the cut copy in the directory.
std::u16string DirectoryText(const std::u16string& s) { return s.substr(0, kMaxDirectoryText); }

// Ignores case for the letters a to z only, by subtracting 32: 'a' (97) becomes 'A' (65). Other
// characters must match exactly.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char16_t(x - 32);
        if (y >= 'a' && y <= 'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A class given by name or by atom (MAKEINTATOM).
ClassEntry* FindClass(LPCWSTR name)
{
    // Callers hold Lock(). The result points into the Classes() vector, so it is good only until
    // the lock is released or a class is added or removed.
    if (!name) return nullptr;
    for (auto& c : Classes()) {
        // An atom is a small number carried in the pointer, so it must be told apart before Text
        // reads through it.
        if (IS_INTRESOURCE(name) ? c.atom == ATOM(uintptr_t(name)) : SameName(c.name, Text(name))) return &c;
    }
    return nullptr;
}

// The dialog manager's window procedure: the dialog procedure's answer is the result.
LRESULT CALLBACK DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindLocal(hwnd);
    DLGPROC proc = w ? w->dlgproc : nullptr;
    // Only a missing dialog procedure leads to default handling; an answer of zero goes back to
    // the caller as it is.
    if (!proc) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return LRESULT(proc(hwnd, msg, wParam, lParam));
}

// CurrentQueue makes a queue for a thread that has none and takes Lock() to do so, so this must
// not be called with the lock held.
bool SameThread(const std::shared_ptr<Window>& w) { return w->queue.get() == CurrentQueue().get(); }

}  // namespace

// The steady clock does not jump when the device's time is set. Its starting point is arbitrary,
// so only differences between two values mean something.
uint64_t NowMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Nonblocking, so that Drain returns at once when no wake is pending. Close-on-exec keeps the
// descriptor out of programs started from this process.
ThreadQueue::ThreadQueue() { efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

ThreadQueue::~ThreadQueue()
{
    if (efd >= 0) close(efd);
}

void ThreadQueue::Wake()
{
    // The flags are set before the write, so that a thread woken by the descriptor finds them
    // already changed.
    news = true;
    idle = false;
    uint64_t one = 1;
    // The descriptor adds up what is written, so several wakes before a read count as one. The
    // result does not matter: a full counter refuses the write but is readable anyway.
    ssize_t n = write(efd, &one, sizeof one);
    (void)n;
}

void ThreadQueue::Drain()
{
    uint64_t v;
    // One read takes the counter back to zero, however many wakes went into it.
    ssize_t n = read(efd, &v, sizeof v);
    (void)n;
}

// One mutex for the window, queue and class tables and for window fields changed at run time. It
// is not recursive: FindLocal, LocalWindows, CallProc and what builds on them must be called
// without it. Each queue's lists and focus have their own mutex, m.
std::mutex& Lock() { return Mu(); }

// Null for windows of other processes and for forgotten ones. The returned pointer keeps the
// object usable but not the window alive, so code that has run a window procedure must look the
// handle up again.
std::shared_ptr<Window> FindLocal(HWND hwnd)
{
    std::lock_guard<std::mutex> lk(Mu());
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

// Returns a copy, so callers can send messages or destroy windows while walking it. A window in
// the list may be gone by the time it is reached.
std::vector<std::shared_ptr<Window>> LocalWindows()
{
    std::lock_guard<std::mutex> lk(Mu());
    std::vector<std::shared_ptr<Window>> v;
    for (auto& [h, w] : Windows()) v.push_back(w);
    return v;
}

namespace {
// Completes what is left for a thread whose queue goes away.
struct QueueHolder {
    ~QueueHolder()
    {
        if (!t_queue) return;
        // Set first, so that SendLocal turns new messages away and senders already waiting give up
        // on this thread.
        t_queue->alive = false;
        // The thread's windows end with it: out of the device's directory, without messages.
        std::vector<HWND> mine;
        {
            // The handles are collected under the lock and handled after it, because ForgetWindow
            // takes the same lock and erases from the map being walked.
            std::lock_guard<std::mutex> lk(Mu());
            for (auto& [h, w] : Windows())
                if (w->queue == t_queue) mine.push_back(h);
        }
        for (HWND h : mine) {
            if (auto c = ExistingConn()) c->Call(DestroyWindowRequest{FromHwnd(h)});
            ForgetWindow(h);
        }
        std::deque<std::shared_ptr<SentItem>> left;
        {
            std::lock_guard<std::mutex> lk(t_queue->m);
            // Taken out in one step and answered with 0 outside the queue's mutex, so that waiting
            // senders are released.
            left.swap(t_queue->sent);
        }
        for (auto& item : left) Complete(item, 0);
        std::lock_guard<std::mutex> lk(Mu());
        Queues().erase(t_queue->tid);
    }
};
// Declared after t_queue and so destroyed before it: the destructor above still needs the queue.
// CurrentQueue takes its address so that the holder exists in a thread that has a queue.
thread_local QueueHolder t_holder;
}  // namespace

// The first call in a thread makes its queue and enters it under the thread's id for
// QueueOfThread; later calls return the same one. That first call takes Lock(), so it must not
// happen with the lock held.
std::shared_ptr<ThreadQueue> CurrentQueue()
{
    if (!t_queue) {
        (void)&t_holder;
        t_queue = std::make_shared<ThreadQueue>();
        t_queue->tid = GetCurrentThreadId();
        std::lock_guard<std::mutex> lk(Mu());
        Queues()[t_queue->tid] = t_queue;
    }
    return t_queue;
}

// Null for a thread of another process, for one that has not called CurrentQueue, and for one
// whose queue is gone.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD tid)
{
    std::lock_guard<std::mutex> lk(Mu());
    auto it = Queues().find(tid);
    return it == Queues().end() ? nullptr : it->second.lock();
}

// Meant for the child after a fork. The old tables move into heap objects that are never freed, so
// no destructor of a window or queue runs for them here.
void ResetAfterFork()
{
    // The parent's windows and threads are not this process's; their objects are left alone.
    new std::map<HWND, std::shared_ptr<Window>>(std::move(Windows()));
    // The standard leaves the contents of a moved-from map open, so it is emptied explicitly.
    Windows().clear();
    new std::map<DWORD, std::weak_ptr<ThreadQueue>>(std::move(Queues()));
    Queues().clear();
    if (t_queue) {
        // A fresh queue: the inherited event descriptor is shared with the parent.
        new std::shared_ptr<ThreadQueue>(std::move(t_queue));
        // The next CurrentQueue call then makes a new queue with its own descriptor.
        t_queue.reset();
    }
}

void QuitEveryThread()
{
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        // The queues are collected under Lock() and filled under their own mutex, so the two locks
        // are not held together. The strong references keep each queue alive until it has been
        // woken.
        std::lock_guard<std::mutex> lk(Mu());
        for (auto& [tid, q] : Queues())
            if (auto live = q.lock()) queues.push_back(live);
    }
    for (auto& q : queues) {
        {
            std::lock_guard<std::mutex> lk(q->m);
            // The null window makes this a message to the thread; destroying a window does not
            // remove it.
            q->posted.push_back(MSG{nullptr, WM_QUIT, 0, 0, DWORD(NowMs()), {0, 0}});
        }
        q->Wake();
    }
}

// An unknown handle is no error. The window object itself lives on while somebody still holds a
// reference.
void ForgetWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> lk(Mu());
    Windows().erase(hwnd);
}

LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lk(Mu());
        // Read under the lock because SetWindowLongPtrW can replace it, but called without it:
        // window procedures call back into functions that take the lock. The call runs on the
        // current thread, so other threads go through SendLocal.
        proc = w->proc;
    }
    if (!proc) return DefWindowProcW(w->hwnd, msg, wParam, lParam);
    return proc(w->hwnd, msg, wParam, lParam);
}

// On the window's own thread this is a plain call of its procedure. From another thread the
// message is queued; with notify the call returns 0 at once, otherwise it waits for the answer.
LRESULT SendLocal(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam, bool notify)
{
    if (SameThread(w)) return CallProc(w, msg, wParam, lParam);
    auto item = std::make_shared<SentItem>();
    item->hwnd = w->hwnd;
    item->msg = msg;
    item->wParam = wParam;
    item->lParam = lParam;
    item->notify = notify;
    auto me = CurrentQueue();
    item->waiter = notify ? nullptr : me.get();
    if (!w->queue->alive) return 0;
    {
        std::lock_guard<std::mutex> lk(w->queue->m);
        w->queue->sent.push_back(item);
    }
    w->queue->Wake();
    if (notify) return 0;
    while (!item->done) {
        // While waiting, this thread answers what is sent to it. Without that, two threads sending
        // to each other would wait for ever.
        ProcessSent(*me);
        // Checked again before the tests below: a message that destroyed its window may already
        // have been answered, and that answer must win over the 0 for a vanished window.
        if (item->done) break;
        if (!w->queue->alive || !FindLocal(w->hwnd)) return 0;
        // The wait is limited so that the loop also notices a receiver that ended without waking
        // this thread.
        WaitQueue(*me, 50);
    }
    return item->result;
}

void ApplyActivation(const ActChange& act)
{
    // The loser is told before the winner, and equal handles mean that nothing changed. Windows of
    // other processes are not found by FindLocal and are skipped. Those on other threads are
    // notified without waiting, so two threads changing the activation do not hold each other up.
    if (act.old_fg == act.new_fg) return;
    if (auto o = FindLocal(ToHwnd(act.old_fg)))
        SendLocal(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(act.new_fg), !SameThread(o));
    if (auto n = FindLocal(ToHwnd(act.new_fg)))
        SendLocal(n, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), LPARAM(act.old_fg), !SameThread(n));
}

// Asks the server about a window, usually after FindLocal has missed. *rec is written only on
// success; false can also mean that the server was not reached.
bool RemoteInfo(HWND hwnd, WindowRecord* rec)
{
    auto c = Conn();
    if (!c) return false;
    GetWindowInfoRequest::Reply reply;
    if (!c->Call(GetWindowInfoRequest{FromHwnd(hwnd)}, &reply) || !reply.found) return false;
    *rec = std::move(reply.record);
    return true;
}

namespace {

// A window's place that the server takes: every edge within the protocol's coordinates.
bool Placeable(int x, int y, int width, int height)
{
    // Added in 64 bits, since 2147483647 plus a width of 1 would overflow an int before the limit
    // could be tested. Callers compute x + width as an int only after this check.
    const int64_t edges[] = {x, y, int64_t(x) + width, int64_t(y) + height};
    return std::all_of(std::begin(edges), std::end(edges),
                       [](int64_t v) { return v >= -wire::kMaxCoordinate && v <= wire::kMaxCoordinate; });
}

// The visible regions asked of the server, kept while it has not computed them anew: a window
// paints and takes DCs far more often than windows come, go or move.
struct KeptRegions {
    std::mutex lock;
    // Only compared with the current connection, never used to reach it.
    const Connection* conn = nullptr;
    // The count that belongs to the regions below. Another count or another connection makes them
    // stale together, and the map is emptied.
    uint32_t generation = 0;
    std::map<HWND, std::vector<Rect>> regions;
};
KeptRegions& Kept()
{
    static auto* kept = new KeptRegions;  // used until exit
    return *kept;
}

}  // namespace

std::vector<Rect> VisibleRegion(HWND hwnd)
{
    auto c = Conn();
    // An empty region also stands for failure; painting then clips everything away instead of
    // drawing over other windows.
    if (!c) return {};
    uint32_t generation = 0;
    // When the count cannot be read, the kept regions are neither used nor filled.
    const bool known = c->RegionGeneration(&generation);
    KeptRegions& kept = Kept();
    if (known) {
        std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.conn != c.get() || kept.generation != generation) {
            kept.regions.clear();
            kept.conn = c.get();
            kept.generation = generation;
        }
        auto it = kept.regions.find(hwnd);
        if (it != kept.regions.end()) return it->second;
    }
    // Asked without holding the lock, so other threads can use the kept regions during the round
    // trip.
    GetVisibleRegionRequest::Reply reply;
    if (!c->Call(GetVisibleRegionRequest{FromHwnd(hwnd)}, &reply)) return {};
    if (known && reply.found) {
        // Kept under the count read before the question: a computation in between makes the
        // next call ask again.
        std::lock_guard<std::mutex> guard(kept.lock);
        // Another thread may have moved the store to a newer count during the call. This answer
        // must not be filed under that count, so it is returned but not kept.
        if (kept.conn == c.get() && kept.generation == generation) kept.regions[hwnd] = reply.rects;
    }
    return std::move(reply.rects);
}

// Keeps a region the server gave with another answer, under the count it belongs to.
void KeepVisibleRegion(const Connection* c, HWND hwnd, uint32_t generation, const std::vector<Rect>& rects)
{
    KeptRegions& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    // The count came with the rectangles, so the two belong together. Regions kept under another
    // count are dropped first.
    if (kept.conn != c || kept.generation != generation) {
        kept.regions.clear();
        kept.conn = c;
        kept.generation = generation;
    }
    kept.regions[hwnd] = rects;
}

// Used by the dialog manager.
WNDPROC DialogProcedure() { return DialogWndProc; }

ATOM RegisterInternalClass(const WNDCLASSW& wc);

}  // namespace plat::user

using namespace plat::user;
using namespace plat::wire;

// ---- classes ----

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    // The atom test must come before the first character is read, because an atom is a number and
    // not an address.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lk(Lock());
    // Names are unique in the whole process: the instance is not compared, and case does not
    // matter for a to z.
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ClassEntry e;
    e.atom = g_next_atom++;
    if (g_next_atom == 0) g_next_atom = 0xC000;
    e.name = IS_INTRESOURCE(wc->lpszClassName) ? u"#" : Text(wc->lpszClassName);
    e.wc = *wc;
    // The caller may free its strings after this call. GetClassInfoW hands back the class name it
    // was asked with instead.
    e.wc.lpszClassName = nullptr;
    e.wc.lpszMenuName = nullptr;
    Classes().push_back(e);
    return e.atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    std::lock_guard<std::mutex> lk(Lock());
    ClassEntry* c = FindClass(className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& [h, w] : Windows()) {
        // A window on its way out does not count, so a class can be unregistered from its last
        // window's WM_DESTROY handler.
        if (w->atom == c->atom && !w->destroying) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    // c points into the vector's storage, so its distance from data() is its index. The pointer
    // must not be used after the erase.
    Classes().erase(Classes().begin() + (c - Classes().data()));
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc)
{
    std::lock_guard<std::mutex> lk(Lock());
    ClassEntry* c = FindClass(className);
    if (!c || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = c->wc;
    wc->lpszClassName = className;
    return TRUE;
}

// Copies at most max - 1 characters and adds a zero: "Hello" with max 4 gives "Hel" and returns 3.
// Without room for the zero, nothing is written and the result is 0.
static int CopyOut(const std::u16string& s, LPWSTR out, int max)
{
    if (!out || max <= 0) return 0;
    int n = std::min<int>(int(s.size()), max - 1);
    std::memcpy(out, s.data(), size_t(n) * 2);
    out[n] = 0;
    return n;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount)
{
    if (auto w = FindLocal(hwnd)) return CopyOut(w->class_name, name, maxCount);
    WindowRecord rec;
    if (RemoteInfo(hwnd, &rec)) return CopyOut(rec.cls, name, maxCount);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

// ---- creating and destroying ----

namespace plat::user {

// Common path for plain windows and dialogs: check the place and owner, register with the server,
// enter the window in the local table, send the first messages, and show it last. The procedure
// runs before this returns and may destroy the window, hence the repeated IsWindow checks.
HWND CreateWindowInternal(DWORD exStyle, const std::u16string& cls, ATOM atom, WNDPROC proc, DLGPROC dlgproc,
                          LPCWSTR title, DWORD style, int x, int y, int width, int height, HWND owner,
                          HINSTANCE instance, LPVOID param, bool is_dialog, LPARAM init_param)
{
    auto c = Conn();
    if (!c) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return nullptr;
    }
    int sw = int(c->fb().width), sh = int(c->fb().height);
    // Replaced before the tests for negative values: CW_USEDEFAULT is the smallest int, so a
    // default width would otherwise turn into 0.
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = sw;
    if (height == CW_USEDEFAULT) height = sh;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (!Placeable(x, y, width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (owner) {
        // The owner of a window is a top-level window; a tagged handle is not one.
        if (IsTagged(owner) || !IsWindow(owner)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    auto q = CurrentQueue();
    CreateWindowRequest req{
        q->tid, FromHwnd(owner), DirectoryText(cls), DirectoryText(Text(title)), Rect{x, y, x + width, y + height},
        style,  exStyle};
    auto win = std::make_shared<Window>();
    win->queue = q;
    win->proc = proc;
    win->dlgproc = dlgproc;
    win->atom = atom;
    win->class_name = cls;
    win->instance = instance;
    // Visibility is kept in its own field, which ShowWindow sets at the end of creation;
    // GetWindowLongPtrW puts the bit back.
    win->style = style & ~DWORD(WS_VISIBLE);
    win->exstyle = exStyle;
    win->rect = RECT{x, y, x + width, y + height};
    win->title = title ? std::u16string(title) : u"";
    win->owner = owner;
    win->enabled = !(style & WS_DISABLED);
    win->is_dialog = is_dialog;
    // The window is this process's from the moment the server answers: a message another
    // process posts to it at once is not lost.
    auto known = [&win](const CreateWindowRequest::Reply& made) {
        if (!made.hwnd) return;
        win->hwnd = ToHwnd(made.hwnd);
        std::lock_guard<std::mutex> lk(Lock());
        (Windows())[win->hwnd] = win;
    };
    CreateWindowRequest::Reply reply;
    if (!c->CallThen(req, &reply, nullptr, known)) {
        // The call can fail after the answer has arrived. The window is then already in the table
        // and has to come out again.
        if (win->hwnd) ForgetWindow(win->hwnd);
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return nullptr;
    }
    HWND hwnd = ToHwnd(reply.hwnd);
    if (!hwnd) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (is_dialog) {
        // A dialog gets WM_INITDIALOG in place of WM_CREATE and WM_SIZE. A nonzero answer gives
        // the dialog window the focus, provided it still exists.
        LRESULT init = CallProc(win, WM_INITDIALOG, 0, init_param);
        if (init && IsWindow(hwnd)) SetFocus(hwnd);
    } else {
        // Lives on this stack frame, so the procedure may use the structure only while it handles
        // WM_CREATE.
        CREATESTRUCTW cs{param, instance, nullptr,     owner, height,      width,
                         y,     x,        LONG(style), title, cls.c_str(), exStyle};
        LRESULT res = CallProc(win, WM_CREATE, 0, LPARAM(&cs));
        // -1 refuses the window. It is destroyed the regular way, so it also gets WM_DESTROY and
        // leaves the server's directory.
        if (res == -1) {
            DestroyWindow(hwnd);
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (!IsWindow(hwnd)) return nullptr;
        // The sizes share one value, width in the low 16 bits: 480 by 640 is sent as 0x028001E0.
        CallProc(win, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
    win->created = true;
    // Shown only after the creation handlers have run, so they finish before the window is on the
    // screen. A dialog that ended during WM_INITDIALOG stays hidden.
    if ((style & WS_VISIBLE) && IsWindow(hwnd) && !(is_dialog && win->dialog_ended)) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace plat::user

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (style & WS_CHILD) {
        // The suite makes top-level windows only.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::u16string cls;
    ATOM atom;
    WNDPROC proc;
    {
        // What is needed of the class is copied here, since the entry may move once the lock is
        // free. Creation sends messages and so must run without the lock.
        std::lock_guard<std::mutex> lk(Lock());
        ClassEntry* c = FindClass(className);
        if (!c) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        cls = c->name;
        atom = c->atom;
        proc = c->wc.lpfnWndProc;
    }
    return CreateWindowInternal(exStyle, cls, atom, proc, nullptr, windowName, style, x, y, width, height, parent,
                                instance, param, false, 0);
}

BOOL DestroyWindow(HWND hwnd) { return plat::user::DestroyWindowInternal(hwnd, nullptr); }

namespace plat::user {

// Only the thread that made the window may destroy it. The steps are ordered: owned windows,
// capture and focus, the server, pending input, WM_DESTROY, unanswered messages, the local table.
// A non-null taken receives the change of foreground.
BOOL DestroyWindowInternal(HWND hwnd, wire::ActChange* taken)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!SameThread(w)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lk(Lock());
        // A nested call, for example from the WM_DESTROY handler, succeeds at once and leaves the
        // work to the outer one.
        if (w->destroying) return TRUE;
        w->destroying = true;
    }
    // Owned windows go first.
    for (auto& o : LocalWindows())
        if (o->owner == hwnd && o != w) DestroyWindow(o->hwnd);
    // Done while the window is still in the local table, so that it can receive its own
    // WM_CAPTURECHANGED.
    if (GetCapture() == hwnd) ReleaseCapture();
    // The focus goes before the server forgets the window: a key the reader thread takes after
    // that is the next foreground window's, never this one's.
    {
        std::lock_guard<std::mutex> lk(w->queue->m);
        if (w->queue->focus == hwnd) w->queue->focus = nullptr;
    }
    ActChange act;
    if (auto c = ExistingConn()) {
        DestroyWindowRequest::Reply reply;
        if (c->Call(DestroyWindowRequest{FromHwnd(hwnd)}, &reply)) act = reply.act;
    }
    if (taken) *taken = act;
    {
        // Timers and posted messages for the window are dropped before its last message. WM_QUIT
        // stays even with this handle, because it concerns the whole thread.
        std::lock_guard<std::mutex> lk(w->queue->m);
        auto& t = w->queue->timers;
        t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
        auto& p = w->queue->posted;
        p.erase(
            std::remove_if(p.begin(), p.end(), [&](const MSG& m) { return m.hwnd == hwnd && m.message != WM_QUIT; }),
            p.end());
        // Repeated after the server call, so that a focus set in between does not outlast the
        // window.
        if (w->queue->focus == hwnd) w->queue->focus = nullptr;
    }
    // The window is still in the table, so its handler can use the handle and the window words. A
    // WM_QUIT it posts comes after the clean-up above and stays queued.
    CallProc(w, WM_DESTROY, 0, 0);
    // Messages sent to it and not yet answered answer 0.
    std::vector<std::shared_ptr<SentItem>> orphans;
    {
        // Collected under the queue's mutex and answered after it, which releases senders waiting
        // in SendLocal.
        std::lock_guard<std::mutex> lk(w->queue->m);
        auto& s = w->queue->sent;
        for (auto it = s.begin(); it != s.end();) {
            if ((*it)->hwnd == hwnd) {
                orphans.push_back(*it);
                it = s.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& o : orphans) Complete(o, 0);
    {
        std::lock_guard<std::mutex> lk(Lock());
        // Set before the wake below, so that a thread woken by it finds the final state.
        w->dialog_ended = true;
    }
    ForgetWindow(hwnd);
    w->queue->Wake();
    // The window that takes over the foreground hears of it.
    if (act.old_fg != act.new_fg) {
        ActChange after = act;
        // The old window is gone and must not be told that it lost the activation. With 0 in its
        // place, ApplyActivation finds no loser and the winner sees 0 as the other window.
        after.old_fg = 0;
        ApplyActivation(after);
    }
    return TRUE;
}

}  // namespace plat::user

BOOL IsWindow(HWND hwnd)
{
    // A tagged handle does not count as a window, although SetForegroundWindow accepts one.
    if (!hwnd || IsTagged(hwnd)) return FALSE;
    if (FromHwnd(hwnd) == kDesktopHandle) return TRUE;
    // Own windows are answered from the local table; only a miss costs a round trip to the server.
    if (FindLocal(hwnd)) return TRUE;
    WindowRecord rec;
    return RemoteInfo(hwnd, &rec) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    if (auto w = FindLocal(hwnd)) return w->visible;
    WindowRecord rec;
    // A failed lookup reads as not visible, and no error is set.
    return RemoteInfo(hwnd, &rec) && rec.visible;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    if (auto w = FindLocal(hwnd)) return w->enabled;
    WindowRecord rec;
    return RemoteInfo(hwnd, &rec) && rec.enabled;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A null procedure answers 0; unlike CallProc, this does not fall back to DefWindowProcW.
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// ---- window words ----

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lk(Lock());
    switch (index) {
    case GWLP_USERDATA: return w->userdata;
    // Visibility lives in its own field and is merged in here: a style of 0x80000000 on a visible
    // window reads as 0x90000000.
    case GWL_STYLE: return LONG_PTR(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE: return LONG_PTR(w->exstyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->owner);
    case GWLP_ID: return w->id;
    default:
        // The dialog indices are valid for dialogs only; other windows end in ERROR_INVALID_INDEX.
        if (w->is_dialog && index == DWLP_MSGRESULT) return w->dlg_result;
        if (w->is_dialog && index == DWLP_USER) return w->dlg_user;
        if (w->is_dialog && index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgproc);
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lk(Lock());
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_USERDATA:
        old = w->userdata;
        w->userdata = value;
        break;
    case GWL_STYLE:
        old = LONG_PTR(w->style);
        // Both bits are stripped, because visibility and the enabled state change through
        // ShowWindow and EnableWindow, which also tell the server.
        w->style = DWORD(value) & ~DWORD(WS_VISIBLE | WS_DISABLED);
        break;
    case GWL_EXSTYLE:
        old = LONG_PTR(w->exstyle);
        w->exstyle = DWORD(value);
        break;
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        // Takes effect with the next CallProc. The old procedure is returned so that the new one
        // can pass messages on to it through CallWindowProcW.
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        old = w->id;
        w->id = value;
        break;
    default:
        if (w->is_dialog && index == DWLP_MSGRESULT) {
            old = w->dlg_result;
            w->dlg_result = value;
            break;
        }
        if (w->is_dialog && index == DWLP_USER) {
            old = w->dlg_user;
            w->dlg_user = value;
            break;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // An old value of 0 looks like a failure, so the last error is cleared to let callers tell the
    // two apart.
    SetLastError(0);
    return old;
}

// ---- showing and placing ----

BOOL ShowWindow(HWND hwnd, int cmd)
{
    // There is no minimized state: the minimizing commands hide the window.
    bool visible = !(cmd == SW_HIDE || cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE);
    bool activate = visible && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
    // May be null: a window of another process is shown or hidden through the server alone.
    auto w = FindLocal(hwnd);
    auto c = Conn();
    if (!c || IsTagged(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool was = false;
    if (w) {
        std::lock_guard<std::mutex> lk(Lock());
        was = w->visible;
        // Changed before the server is asked, so that the window already counts as visible for
        // UpdateWindow when its first paint comes due.
        w->visible = visible;
    }
    ShowRequest::Reply reply;
    if (!c->Call(ShowRequest{FromHwnd(hwnd), visible, activate}, &reply)) return FALSE;
    bool remote_was = reply.was_visible;
    ActChange act = reply.act;
    if (!reply.found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window that shows is painted next: its region comes with the answer.
    if (w) KeepVisibleRegion(c.get(), hwnd, reply.regions, reply.vis);
    // The result is the visibility before the call, not success: from the local field for own
    // windows, from the server's answer for others.
    if (!w) {
        was = remote_was;
    } else if (!visible && GetCapture() == hwnd) {
        ReleaseCapture();
    }
    // Comes last because it can run window procedures, which should find the local state, the
    // capture and the kept region up to date.
    ApplyActivation(act);
    return was;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        // A window that exists elsewhere cannot be moved from this process, which is a different
        // error from a handle that names nothing.
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (!Placeable(x, y, width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lk(Lock());
        // The local place changes before the server is told, so that a paint caused by the move
        // already uses the new origin.
        w->rect = RECT{x, y, x + width, y + height};
    }
    if (auto c = Conn()) c->Call(SetRectRequest{FromHwnd(hwnd), Rect{x, y, x + width, y + height}});
    // Sent even when only the position changed. SendLocal waits for the handler if the window
    // belongs to another thread.
    SendLocal(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if (repaint) InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto c = Conn();
    if (!c) return FALSE;
    if (!(flags & SWP_NOZORDER)) {
        // 0 is what HWND_TOP gives, -1 and -2 set and clear topmost, 1 is the bottom. The topmost
        // modes are mirrored in exstyle so that GetWindowLongPtrW reports them.
        int mode = 0;
        if (insertAfter == HWND_TOPMOST)
            mode = -1;
        else if (insertAfter == HWND_NOTOPMOST)
            mode = -2;
        else if (insertAfter == HWND_BOTTOM)
            mode = 1;
        {
            std::lock_guard<std::mutex> lk(Lock());
            if (mode == -1) w->exstyle |= WS_EX_TOPMOST;
            if (mode == -2) w->exstyle &= ~DWORD(WS_EX_TOPMOST);
        }
        c->Call(SetZOrderRequest{FromHwnd(hwnd), mode});
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        RECT r = w->rect;
        // Parts the flags exclude come from the present rectangle: moving a 100 by 50 window to
        // 5,5 with SWP_NOSIZE gives 5,5 to 105,55.
        int nx = (flags & SWP_NOMOVE) ? r.left : x, ny = (flags & SWP_NOMOVE) ? r.top : y;
        int nw = (flags & SWP_NOSIZE) ? r.right - r.left : cx, nh = (flags & SWP_NOSIZE) ? r.bottom - r.top : cy;
        if (!Placeable(nx, ny, nw, nh)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (flags & SWP_NOSIZE) {
            std::lock_guard<std::mutex> lk(Lock());
            w->rect = RECT{nx, ny, nx + nw, ny + nh};
        }
        if (flags & SWP_NOSIZE) {
            // A pure move sends no WM_SIZE and invalidates nothing, so it does not go through
            // MoveWindow.
            c->Call(SetRectRequest{FromHwnd(hwnd), Rect{nx, ny, nx + nw, ny + nh}});
        } else {
            MoveWindow(hwnd, nx, ny, nw, nh, !(flags & SWP_NOREDRAW));
        }
    }
    // One outcome at most: showing wins over hiding, and plain activation is left for a window
    // that is already visible.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    else if (!(flags & SWP_NOACTIVATE) && w->visible)
        SetForegroundWindow(hwnd);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The desktop has no window record, so its rectangle comes from the screen metrics.
    if (FromHwnd(hwnd) == kDesktopHandle) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    if (auto w = FindLocal(hwnd)) {
        std::lock_guard<std::mutex> lk(Lock());
        *rect = w->rect;
        return TRUE;
    }
    WindowRecord rec;
    if (!RemoteInfo(hwnd, &rec)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{rec.rect.left, rec.rect.top, rec.rect.right, rec.rect.bottom};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    RECT r;
    // The same size moved to the origin: 20,30 to 120,80 becomes 0,0 to 100,50.
    if (!GetWindowRect(hwnd, &r)) return FALSE;
    *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
    // The client origin is the window's top left corner: 5,5 in a window at 20,30 is 25,35 on the
    // screen.
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

HWND GetDesktopWindow() { return ToHwnd(kDesktopHandle); }

HWND GetParent(HWND hwnd)
{
    if (auto w = FindLocal(hwnd)) return w->owner;
    WindowRecord rec;
    if (RemoteInfo(hwnd, &rec)) return ToHwnd(rec.owner);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    if (cmd == GW_OWNER) return GetParent(hwnd);
    // CreateWindowExW refuses WS_CHILD, so there are no child windows to return.
    if (cmd == GW_CHILD) return nullptr;
    // One snapshot serves both the search and the neighbour, so the two fit together. Stepping
    // past either end gives null without setting an error.
    auto list = plat::ListWindows();
    auto it = std::find_if(list.begin(), list.end(), [&](const plat::WindowInfo& i) { return i.hwnd == hwnd; });
    if (it == list.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    switch (cmd) {
    case GW_HWNDFIRST: return list.front().hwnd;
    case GW_HWNDLAST: return list.back().hwnd;
    case GW_HWNDNEXT: return it + 1 == list.end() ? nullptr : (it + 1)->hwnd;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (it - 1)->hwnd;
    default: SetLastError(ERROR_INVALID_GW_COMMAND); return nullptr;
    }
}

HWND WindowFromPoint(POINT point)
{
    // The first visible hit wins, so the answer relies on the list running from the topmost window
    // down. Right and bottom edges lie outside.
    for (const auto& i : plat::ListWindows()) {
        if (!i.visible) continue;
        if (point.x >= i.rect.left && point.x < i.rect.right && point.y >= i.rect.top && point.y < i.rect.bottom)
            return i.hwnd;
    }
    return nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool was_disabled;
    {
        std::lock_guard<std::mutex> lk(Lock());
        was_disabled = !w->enabled;
        w->enabled = enable != 0;
    }
    if (auto c = Conn()) c->Call(SetEnabledRequest{FromHwnd(hwnd), enable != 0});
    // GetFocus reads the calling thread's queue, so this gives up the focus only when the caller's
    // thread holds it.
    if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
    // Equal means that the state did not change, as when an enabled window (false) is enabled
    // again (false): no WM_ENABLE is sent. The result is whether the window was disabled before.
    if (was_disabled == !enable) return was_disabled;
    SendLocal(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

// ---- focus, capture, activation ----

HWND SetFocus(HWND hwnd)
{
    auto q = CurrentQueue();
    std::shared_ptr<Window> w;
    if (hwnd) {
        w = FindLocal(hwnd);
        // The focus belongs to a thread's queue, so only windows of the calling thread are
        // accepted. Null takes the focus away.
        if (!w || w->queue != q) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    HWND old;
    {
        std::lock_guard<std::mutex> lk(q->m);
        old = q->focus;
        if (old == hwnd) return old;
        // Stored before the messages go out, so GetFocus already gives the new window inside their
        // handlers. The mutex is free by then, as those handlers may call SetFocus again.
        q->focus = hwnd;
    }
    if (auto o = FindLocal(old)) CallProc(o, WM_KILLFOCUS, WPARAM(hwnd), 0);
    // Looked up again because the WM_KILLFOCUS handler may have destroyed the window.
    if (w && FindLocal(hwnd)) CallProc(w, WM_SETFOCUS, WPARAM(old), 0);
    return old;
}

HWND GetFocus()
{
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lk(q->m);
    return q->focus;
}

HWND SetCapture(HWND hwnd)
{
    auto w = FindLocal(hwnd);
    auto c = Conn();
    if (!w || !c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    CaptureReply reply;
    if (!c->Call(SetCaptureRequest{FromHwnd(hwnd)}, &reply)) return nullptr;
    HWND prev = ToHwnd(reply.previous);
    // Taking the capture again tells nobody; a local loser hears of it here, a remote one
    // from the server.
    if (prev && prev != hwnd)
        if (auto p = FindLocal(prev)) SendLocal(p, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    return prev;
}

BOOL ReleaseCapture()
{
    // Uses an existing connection only: without one this process cannot hold the capture, and the
    // release counts as done.
    auto c = ExistingConn();
    if (!c) return TRUE;
    CaptureReply reply;
    if (!c->Call(ReleaseCaptureRequest{}, &reply)) return FALSE;
    HWND prev = ToHwnd(reply.previous);
    // The releasing window hears of it too.
    if (prev)
        if (auto p = FindLocal(prev)) SendLocal(p, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    auto c = ExistingConn();
    if (!c) return nullptr;
    WindowReply reply;
    if (!c->Call(GetCaptureRequest{}, &reply)) return nullptr;
    return ToHwnd(reply.hwnd);
}

BOOL SetForegroundWindow(HWND hwnd)
{
    auto c = Conn();
    if (!c || !hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool raise_owned = IsTagged(hwnd);
    SetForegroundRequest::Reply reply;
    // The lowest bit is a tag and not part of the window's handle, so it is cleared: 0x1235 is
    // sent as 0x1234, with raise_owned carrying the tag's meaning.
    if (!c->Call(SetForegroundRequest{FromHwnd(hwnd) & ~uint64_t(1), raise_owned}, &reply)) return FALSE;
    if (!reply.found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ApplyActivation(reply.act);
    return TRUE;
}

HWND GetForegroundWindow()
{
    auto c = Conn();
    if (!c) return nullptr;
    WindowReply reply;
    if (!c->Call(GetForegroundRequest{}, &reply)) return nullptr;
    return ToHwnd(reply.hwnd);
}

HWND SetActiveWindow(HWND hwnd)
{
    // Read before the change, since afterwards the new window may be the active one. Null can also
    // mean that no window of this thread was active.
    HWND old = GetActiveWindow();
    if (!SetForegroundWindow(hwnd)) return nullptr;
    return old;
}

HWND GetActiveWindow()
{
    // The active window is the foreground window when it belongs to this thread.
    HWND fg = GetForegroundWindow();
    auto w = FindLocal(fg);
    return w && w->queue == CurrentQueue() ? fg : nullptr;
}

// Without SWP_NOACTIVATE, SetWindowPos also makes a visible window the foreground window.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- finding windows and their text ----

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    auto c = Conn();
    if (!c) return nullptr;
    std::u16string cls;
    bool has_class = className != nullptr;
    // An atom is known only in this process, so it is turned into the class name before the server
    // is asked.
    if (has_class && IS_INTRESOURCE(className)) {
        std::lock_guard<std::mutex> lk(Lock());
        ClassEntry* e = FindClass(className);
        if (!e) return nullptr;
        cls = e->name;
    } else if (has_class) {
        cls = Text(className);
    }
    WindowReply reply;
    // The flags separate a criterion that was not given from one that is an empty string.
    FindWindowRequest req{has_class, DirectoryText(cls), windowName != nullptr, DirectoryText(Text(windowName))};
    if (!c->Call(req, &reply)) return nullptr;
    return ToHwnd(reply.hwnd);
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount)
{
    if (auto w = FindLocal(hwnd)) {
        std::lock_guard<std::mutex> lk(Lock());
        return CopyOut(w->title, text, maxCount);
    }
    WindowRecord rec;
    if (RemoteInfo(hwnd, &rec)) return CopyOut(rec.title, text, maxCount);
    // On failure the buffer still becomes an empty string, so a caller that ignores the result
    // does not read stale text.
    if (text && maxCount > 0) text[0] = 0;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

int GetWindowTextLengthW(HWND hwnd)
{
    // The count leaves out the terminating zero, so a buffer for GetWindowTextW needs one more
    // character.
    if (auto w = FindLocal(hwnd)) return int(w->title.size());
    WindowRecord rec;
    if (RemoteInfo(hwnd, &rec)) return int(rec.title.size());
    return 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lk(Lock());
        // The full title stays here, while the server gets the cut one; other processes therefore
        // see at most 1024 characters.
        w->title = Text(text);
    }
    if (auto c = Conn()) c->Call(SetTextRequest{FromHwnd(hwnd), DirectoryText(Text(text))});
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    if (auto w = FindLocal(hwnd)) {
        // A null processId is allowed when only the thread id is wanted. For an unknown window the
        // result is 0 and *processId is left unwritten.
        if (processId) *processId = GetCurrentProcessId();
        return w->queue->tid;
    }
    WindowRecord rec;
    if (!RemoteInfo(hwnd, &rec)) return 0;
    if (processId) *processId = DWORD(rec.pid);
    return rec.tid;
}

// ---- hot keys and the shell ----

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk)
{
    auto w = FindLocal(hwnd);
    auto c = Conn();
    if (!w || !c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Found reply;
    // Both must hold: the server was reached and it accepted the key.
    return c->Call(RegisterHotKeyRequest{FromHwnd(hwnd), id, modifiers, vk}, &reply) && reply.found;
}

BOOL UnregisterHotKey(HWND hwnd, int id)
{
    auto c = Conn();
    if (!c) return FALSE;
    Found reply;
    if (c->Call(UnregisterHotKeyRequest{FromHwnd(hwnd), id}, &reply) && reply.found) return TRUE;
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
}

BOOL SHFullScreen(HWND hwnd, DWORD state)
{
    auto c = Conn();
    if (!c) return FALSE;
    // Only the state is kept: the device has no task bar or input panel button to hide.
    DWORD merged = state;
    Found reply;
    if (c->Call(SetFullScreenRequest{FromHwnd(hwnd), merged}, &reply) && reply.found) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// ---- hooks and menus: not available on this device ----

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId)
{
    // No hook can be installed, so the other two functions have nothing to act on: CallNextHookEx
    // answers 0 and UnhookWindowsHookEx rejects its handle.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) { return 0; }

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
