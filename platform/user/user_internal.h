// Internals of USER in one process: thread queues, the process's windows and classes, and the
// connection to the device server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "protocol.h"
#include "region.h"

namespace plat::user {

// A message sent to a window of this thread from another thread or process.
struct SentItem {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool has_copydata = false;
    ULONG_PTR copydata_tag = 0;
    std::vector<uint8_t> copydata;
    bool remote = false;  // answered to the server with the token
    uint32_t token = 0;
    bool notify = false;  // nobody waits for the answer
    std::atomic<bool> done{false};
    LRESULT result = 0;
    struct ThreadQueue* waiter = nullptr;  // woken when done
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT period;
    uint64_t due;  // monotonic ms
    TIMERPROC proc;
};

struct ThreadQueue {
    ThreadQueue();
    ~ThreadQueue();
    void Wake();
    void Drain();

    DWORD tid = 0;
    int efd = -1;
    std::mutex m;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::vector<Timer> timers;
    HWND focus = nullptr;
    UINT_PTR next_timer_id = 0x7F00;
    MSG last{};
    bool keys[256] = {};  // key state as of the last key message taken from the queue
    // Something arrived since the thread last looked at its queue, and when it looked.
    std::atomic<bool> news{false};
    std::atomic<uint64_t> last_look{0};
    std::atomic<bool> alive{true};
    // Input-idle probes taken from `sent`, answered once the thread has nothing left to do.
    std::vector<std::shared_ptr<SentItem>> idle_probes;
    // The thread waits in its message loop with nothing to do (Wake ends it).
    std::atomic<bool> idle{false};
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    WNDPROC proc = nullptr;
    DLGPROC dlgproc = nullptr;  // dialogs: the dialog procedure answers every message
    ATOM atom = 0;
    std::u16string class_name;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exstyle = 0;
    RECT rect{};  // screen coordinates; the client area is the whole window
    std::u16string title;
    LONG_PTR userdata = 0;
    LONG_PTR id = 0;
    LONG_PTR dlg_user = 0;
    LONG_PTR dlg_result = 0;
    HWND owner = nullptr;
    bool visible = false;
    bool enabled = true;
    bool created = false;  // WM_CREATE done
    bool destroying = false;
    std::vector<wire::Rect> update;  // client coordinates
    bool erase = false;
    bool is_dialog = false;
    bool dialog_ended = false;
    INT_PTR dialog_result = 0;
};

// ---- process state (user_windows.cpp) ----
std::mutex& Lock();
std::shared_ptr<Window> FindLocal(HWND hwnd);
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD tid);
std::vector<std::shared_ptr<Window>> LocalWindows();
void ForgetWindow(HWND hwnd);
// In the child of fork(): forgets the parent's windows, queues and connection.
void ResetAfterFork();
// Posts WM_QUIT (wParam 0) to every message queue of the process.
void QuitEveryThread();
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends to a window of this process; notify: do not wait for another thread's answer.
LRESULT SendLocal(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam, bool notify = false);
void ApplyActivation(const wire::ActChange& act);
// DestroyWindow, telling in `taken` how the server's removal of the window moved the foreground
// (from the window to the next one, or unchanged when another window held it).
BOOL DestroyWindowInternal(HWND hwnd, wire::ActChange* taken);
inline HWND ToHwnd(uint64_t h) { return reinterpret_cast<HWND>(uintptr_t(h)); }
inline uint64_t FromHwnd(HWND h) { return uint64_t(reinterpret_cast<uintptr_t>(h)); }
inline bool IsTagged(HWND h) { return FromHwnd(h) & 1; }
uint64_t NowMs();

// ---- messages (user_messages.cpp) ----
// Processes the sent messages waiting in q (on q's thread).
void ProcessSent(ThreadQueue& q);
void Complete(const std::shared_ptr<SentItem>& item, LRESULT result);
// Waits until q has something, `extra_fd` (when not -1) is readable, or the timeout (ms, -1
// forever). What the message wait source holds is delivered here, unless `source_waits` is
// given: it then tells whether the source holds something, left for TakeWaitSource.
void WaitQueue(ThreadQueue& q, int timeout_ms, int extra_fd = -1, bool* source_waits = nullptr);
// Delivers what the message wait source holds, on the calling thread.
void TakeWaitSource();
bool FetchMessage(ThreadQueue& q, MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait);
// The message that asks a thread to answer once it is input-idle (see plat::WaitInputIdle).
UINT IdleProbeMessage();
// Nothing posted, sent, due or to paint for the thread of q. A timer counts as due from
// soon_ms before its time until stale_ms after it.
bool ThreadIdle(ThreadQueue& q, uint64_t soon_ms = 0, uint64_t stale_ms = UINT64_MAX);
// Answers the thread's input-idle probes when it is idle; called where it would wait.
void AnswerIdleProbes(ThreadQueue& q);
// Nothing of this process will soon change the screen: no visible window waits to be
// repainted, and every thread with windows waits in its message loop with no message waiting
// and no timer due within a moment (an animation's next frame).
bool ScreenSettled();

// ---- the server connection (user_connection.cpp) ----
class Connection {
public:
    ~Connection();
    static std::shared_ptr<Connection> Open(std::string* error);
    uint32_t NextSeq() { return next_seq_.fetch_add(1) + 1; }
    // Sends a request of protocol.h and waits for its answer. With `pump`, messages sent to
    // the waiting thread are processed meanwhile. False when the server is gone, answered with
    // a damaged packet or, with a time-out (ms), did not answer in time (a late answer is
    // dropped).
    template <class Request>
    bool Call(const Request& req, typename Request::Reply* reply = nullptr, ThreadQueue* pump = nullptr,
              int timeout_ms = -1)
    {
        return CallThen(req, reply, pump, nullptr, timeout_ms);
    }
    // The same; `then` runs with the answer on the thread that receives it, before any later
    // event is taken (a new window becomes known before its first message arrives).
    template <class Request, class Then>
    bool CallThen(const Request& req, typename Request::Reply* reply, ThreadQueue* pump, const Then& then,
                  int timeout_ms = -1)
    {
        static_assert(wire::kAnswered<Request>, "a request without an answer is sent with Send");
        // The server would not answer a request with a value beyond its range.
        if (!wire::Valid(req)) return false;
        std::vector<uint8_t> packet;
        std::function<void(const std::vector<uint8_t>&)> hook;
        if constexpr (!std::is_same_v<Then, std::nullptr_t>)
            hook = [&then](const std::vector<uint8_t>& answer) {
                typename Request::Reply body;
                if (wire::Unpack(answer, &body)) then(body);
            };
        if (!CallPacket(wire::Pack(wire::kTypeOf<Request>, NextSeq(), req), &packet, pump, timeout_ms,
                        hook ? &hook : nullptr))
            return false;
        typename Request::Reply body;
        if (!wire::Unpack(packet, &body)) return false;
        if (reply) *reply = std::move(body);
        return true;
    }
    // Sends a request that has no answer.
    template <class Request>
    bool Send(const Request& req)
    {
        static_assert(!wire::kAnswered<Request>, "a request with an answer is sent with Call");
        return wire::Valid(req) && SendOnly(wire::Pack(wire::kTypeOf<Request>, NextSeq(), req));
    }
    bool alive() const { return alive_; }
    unsigned generation() const { return generation_; }
    const wire::FramebufferHeader& fb() const { return fb_; }
    // The server shows the screen in a desktop window (someone is looking).
    bool desktop() const { return desktop_; }
    uint8_t* pixels() const { return fb_map_ ? fb_map_ + sizeof(wire::FramebufferHeader) : nullptr; }
    // The server's count of visible-region computations, false when the screen is not mapped.
    bool RegionGeneration(uint32_t* generation) const
    {
        if (!fb_map_) return false;
        *generation =
            __atomic_load_n(&reinterpret_cast<const wire::FramebufferHeader*>(fb_map_)->regions, __ATOMIC_ACQUIRE);
        return true;
    }
    void Close();
    // In a forked child: gives up the socket; the object is never used again.
    int DetachForFork();

private:
    struct Pending {
        bool done = false;
        std::vector<uint8_t> reply;
        ThreadQueue* pump = nullptr;
        int wake_fd = -1;  // the waiting thread's wake-up while it receives for itself
        const std::function<void(const std::vector<uint8_t>&)>* then = nullptr;
    };
    bool CallPacket(const wire::Writer& w, std::vector<uint8_t>* reply, ThreadQueue* pump, int timeout_ms,
                    const std::function<void(const std::vector<uint8_t>&)>* then = nullptr);
    bool SendOnly(const wire::Writer& w);
    // A calling thread takes its answer from the socket itself, with no hand-over from the
    // reader thread, while no other thread does so (the reader thread stands aside meanwhile).
    // True once p is answered; false when another thread receives, the time is over or the
    // connection ended (the caller then waits for the reader thread).
    bool ReceiveUntilAnswered(Pending& p, ThreadQueue* pump, uint64_t deadline);
    // Takes and handles every packet waiting on the socket, in order (receive_m_ held); false
    // once the server closed the connection.
    bool ReceiveWaiting();
    // One packet from the server: an event, or the answer to a call.
    void HandlePacket(std::vector<uint8_t> packet);
    void ReaderLoop();
    // The events of protocol.h (user_connection.cpp): Dispatch finds the event's type in the
    // list of protocol.h, Take reads it and hands it to its OnEvent. Each event of the list has
    // its OnEvent there.
    void Dispatch(const std::vector<uint8_t>& packet);
    template <class Event>
    void Take(const std::vector<uint8_t>& packet);
    template <class Event>
    void OnEvent(const Event& ev);

    int fd_ = -1;
    unsigned generation_ = 0;
    std::atomic<bool> alive_{false};
    std::atomic<bool> closing_{false};  // this process ends the connection
    std::atomic<uint32_t> next_seq_{0};
    std::thread reader_;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<uint32_t, Pending*> pending_;
    // Held while packets are taken from the socket and handled, so that they are handled in
    // the order they came, whichever thread takes them.
    std::mutex receive_m_;
    std::unique_ptr<uint8_t[]> receive_buf_;  // guarded by receive_m_; left unfilled
    bool direct_ = false;                     // guarded by m_: a calling thread receives for itself
    std::condition_variable reader_cv_;       // the reader thread waits on it while direct_
    wire::FramebufferHeader fb_{};
    uint8_t* fb_map_ = nullptr;
    size_t fb_size_ = 0;
    bool desktop_ = false;
};

// The connection for the current device, opened (and the server started) on demand. None
// once the device's server went away under a device program (it is ending).
std::shared_ptr<Connection> Conn();
// The connection if one is open for the current device; never starts anything.
std::shared_ptr<Connection> ExistingConn();
void DropConnection();

// One request on the current device's connection (opened on demand).
template <class Req>
bool CallServer(const Req& req, typename Req::Reply* reply = nullptr, ThreadQueue* pump = nullptr)
{
    auto c = Conn();
    return c && c->Call(req, reply, pump);
}
bool RemoteInfo(HWND hwnd, wire::WindowRecord* rec);
std::vector<wire::Rect> VisibleRegion(HWND hwnd);

// ---- painting (user_paint.cpp) ----
void AddUpdate(Window& w, const std::vector<wire::Rect>& rects, bool erase);

// ---- key state (user_input.cpp) ----
void NoteKey(UINT vk, bool down);

}  // namespace plat::user
