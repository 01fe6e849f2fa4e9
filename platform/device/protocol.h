// The wire protocol between the device server and the processes of the device: one
// SOCK_SEQPACKET connection per process, one packet per request, reply or event.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace plat::wire {

// Every packet starts with its type and sequence number (two u32), followed by the fields of
// its structure below in the order of its WIRE_FIELDS: integers in the host's byte order, bool
// as one byte, texts and byte strings as a u32 byte count and the bytes, lists as a u32 count
// and the items, structures as their own fields. Both ends write and read a packet through
// Pack and Unpack, so the order lives only in these declarations.

// Every request (process -> server), once: its structure NameRequest below, its number kName
// on the wire, and whether serving it may change something a process could repaint for
// (kChanges) or not (kNoChange: it only reads, waits for the screen or tells the desktop
// window). The server answers each with a packet of the same type and seq carrying the
// request's Reply, except those whose Reply is NoReply. The numbers, the server's dispatch
// (which stops the build for a request without its Handle) and the client's calls are all
// made from this list.
#define DORVANE_DEVICE_REQUESTS(X)     \
    X(Hello, 1, kNoChange)             \
    X(CreateWindow, 2, kChanges)       \
    X(DestroyWindow, 3, kChanges)      \
    X(SetText, 4, kChanges)            \
    X(SetRect, 5, kChanges)            \
    X(Show, 6, kChanges)               \
    X(SetZOrder, 7, kChanges)          \
    X(SetForeground, 8, kChanges)      \
    X(GetForeground, 9, kNoChange)     \
    X(FindWindow, 10, kNoChange)       \
    X(GetWindowInfo, 11, kNoChange)    \
    X(Post, 12, kChanges)              \
    X(Send, 13, kChanges)              \
    X(SendReply, 14, kChanges)         \
    X(SetCapture, 15, kChanges)        \
    X(ReleaseCapture, 16, kChanges)    \
    X(GetCapture, 17, kNoChange)       \
    X(GetVisibleRegion, 18, kNoChange) \
    X(RegisterHotKey, 19, kChanges)    \
    X(UnregisterHotKey, 20, kChanges)  \
    X(KeybdEvent, 21, kChanges)        \
    X(InjectPen, 22, kChanges)         \
    X(InjectKey, 23, kChanges)         \
    X(ListWindows, 24, kNoChange)      \
    X(WatchKeys, 25, kChanges)         \
    X(SetFullScreen, 26, kChanges)     \
    X(SetEnabled, 27, kChanges)        \
    X(Stop, 28, kChanges)              \
    X(Ping, 29, kNoChange)             \
    X(WaitSettled, 30, kNoChange)      \
    X(SettledAnswer, 31, kNoChange)    \
    X(InjectText, 32, kChanges)        \
    X(Drawing, 33, kNoChange)          \
    X(Beep, 34, kNoChange)

// Every event (server -> process, seq 0), once: its structure NameEvent below and its number
// kEvName. The process's dispatch (which stops the build for an event without its OnEvent) is
// made from it.
#define DORVANE_DEVICE_EVENTS(X) \
    X(Post, 100)                 \
    X(Send, 101)                 \
    X(Invalidate, 102)           \
    X(Activate, 103)             \
    X(CaptureChanged, 104)       \
    X(Key, 105)                  \
    X(Shown, 106)                \
    X(SettledQuery, 107)         \
    X(Chars, 108)

enum Request : uint32_t {
#define DORVANE_REQUEST_NUMBER(name, number, effect) k##name = number,
    DORVANE_DEVICE_REQUESTS(DORVANE_REQUEST_NUMBER)
#undef DORVANE_REQUEST_NUMBER
};

enum Event : uint32_t {
#define DORVANE_EVENT_NUMBER(name, number) kEv##name = number,
    DORVANE_DEVICE_EVENTS(DORVANE_EVENT_NUMBER)
#undef DORVANE_EVENT_NUMBER
};

// What serving a request may do (see DORVANE_DEVICE_REQUESTS).
enum Effect : uint8_t {
    kNoChange,
    kChanges,
};

// The fields of a structure, in their order on the wire.
#define WIRE_FIELDS(...)                \
    template <class Archive>            \
    void Fields(Archive& archive)       \
    {                                   \
        archive(__VA_ARGS__);           \
    }                                   \
    template <class Archive>            \
    void Fields(Archive& archive) const \
    {                                   \
        archive(__VA_ARGS__);           \
    }

// Coordinates in requests lie within +-kMaxCoordinate: far beyond any screen, and near enough
// to each other that the difference of any two fits in 32 bits.
constexpr int32_t kMaxCoordinate = (1 << 30) - 1;
constexpr bool IsCoordinate(int32_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    WIRE_FIELDS(left, top, right, bottom)
    bool Valid() const
    {
        return IsCoordinate(left) && IsCoordinate(top) && IsCoordinate(right) && IsCoordinate(bottom);
    }
};

struct WindowRecord {
    uint64_t hwnd = 0;
    uint64_t owner = 0;
    int32_t pid = 0;
    uint32_t tid = 0;
    std::u16string cls;
    std::u16string title;
    Rect rect;
    uint32_t style = 0;
    uint32_t exstyle = 0;
    uint8_t visible = 0;
    uint8_t topmost = 0;
    uint8_t enabled = 1;
    uint8_t foreground = 0;
    int32_t z = 0;  // 0 is the front
    uint32_t fullscreen = 0;
    WIRE_FIELDS(hwnd, owner, pid, tid, cls, title, rect, style, exstyle, visible, topmost, enabled, foreground, z,
                fullscreen)
};

// Activation change caused by a request: the old and new foreground windows (0 for none).
struct ActChange {
    uint64_t old_fg = 0;
    int32_t old_pid = 0;
    uint64_t new_fg = 0;
    int32_t new_pid = 0;
    WIRE_FIELDS(old_fg, old_pid, new_fg, new_pid)
};

// The answer of a request that answers nothing but that it was done.
struct Done {
    WIRE_FIELDS()
};
// The answer "the window exists" (or "it was done").
struct Found {
    bool found = false;
    WIRE_FIELDS(found)
};
struct WindowReply {
    uint64_t hwnd = 0;
    WIRE_FIELDS(hwnd)
};
// The request kSendReply has no answer.
struct NoReply {
    WIRE_FIELDS()
};

// ---- requests and their replies ----

// The process introduces itself; the answer describes the screen.
struct HelloRequest {
    int32_t pid = 0;
    WIRE_FIELDS(pid)
    struct Reply {
        uint32_t width = 0, height = 0, bpp = 0, stride = 0;
        bool desktop = false;  // the screen is shown in a desktop window
        WIRE_FIELDS(width, height, bpp, stride, desktop)
    };
};

struct CreateWindowRequest {
    uint32_t tid = 0;
    uint64_t owner = 0;
    std::u16string cls;
    std::u16string title;
    Rect rect;
    uint32_t style = 0;
    uint32_t exstyle = 0;
    WIRE_FIELDS(tid, owner, cls, title, rect, style, exstyle)
    struct Reply {
        uint64_t hwnd = 0;  // 0: not made
        ActChange act;
        WIRE_FIELDS(hwnd, act)
    };
};

struct DestroyWindowRequest {
    uint64_t hwnd = 0;
    WIRE_FIELDS(hwnd)
    struct Reply {
        ActChange act;
        WIRE_FIELDS(act)
    };
};

struct SetTextRequest {
    uint64_t hwnd = 0;
    std::u16string title;
    WIRE_FIELDS(hwnd, title)
    using Reply = Found;
};

struct SetRectRequest {
    uint64_t hwnd = 0;
    Rect rect;
    WIRE_FIELDS(hwnd, rect)
    using Reply = Found;
};

struct ShowRequest {
    uint64_t hwnd = 0;
    bool visible = false;
    bool activate = false;
    WIRE_FIELDS(hwnd, visible, activate)
    struct Reply {
        bool found = false;
        bool was_visible = false;
        ActChange act;
        // The window's visible region as the change left it (screen coordinates), and the count
        // of region computations (FramebufferHeader::regions) it belongs to: a process that
        // paints the window at once needs not ask for it.
        std::vector<Rect> vis;
        uint32_t regions = 0;
        WIRE_FIELDS(found, was_visible, act, vis, regions)
    };
};

// Modes of kSetZOrder.
enum ZOrderMode : int32_t {
    kZTop = 0,
    kZBottom = 1,
    kZTopMost = -1,
    kZNotTopMost = -2,
};

struct SetZOrderRequest {
    uint64_t hwnd = 0;
    int32_t mode = kZTop;  // ZOrderMode
    WIRE_FIELDS(hwnd, mode)
    using Reply = Found;
};

struct SetForegroundRequest {
    uint64_t hwnd = 0;
    bool raise_owned = false;  // the windows it owns come along above it
    WIRE_FIELDS(hwnd, raise_owned)
    struct Reply {
        bool found = false;
        ActChange act;
        WIRE_FIELDS(found, act)
    };
};

struct GetForegroundRequest {
    WIRE_FIELDS()
    using Reply = WindowReply;
};

// By class, title or both; the front-most match.
struct FindWindowRequest {
    bool has_class = false;
    std::u16string cls;
    bool has_title = false;
    std::u16string title;
    WIRE_FIELDS(has_class, cls, has_title, title)
    using Reply = WindowReply;
};

struct GetWindowInfoRequest {
    uint64_t hwnd = 0;
    WIRE_FIELDS(hwnd)
    struct Reply {
        bool found = false;
        WindowRecord record;
        WIRE_FIELDS(found, record)
    };
};

// A message for a window of any process, forwarded to its process as it is; `data` carries
// the bytes of WM_COPYDATA (its 8-byte tag, then the payload).
struct MessageFields {
    uint64_t hwnd = 0;
    uint32_t msg = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
    std::vector<uint8_t> data;
    WIRE_FIELDS(hwnd, msg, wparam, lparam, data)
};

struct PostRequest : MessageFields {
    using Reply = Found;
};

// Answered once the target process has answered (or is gone: ok false).
struct SendRequest : MessageFields {
    struct Reply {
        bool ok = false;
        int64_t result = 0;
        WIRE_FIELDS(ok, result)
    };
};

// The answer of a process to a kEvSend.
struct SendReplyRequest {
    uint32_t token = 0;
    int64_t result = 0;
    WIRE_FIELDS(token, result)
    using Reply = NoReply;
};

struct CaptureReply {
    uint64_t previous = 0;
    WIRE_FIELDS(previous)
};

struct SetCaptureRequest {
    uint64_t hwnd = 0;
    WIRE_FIELDS(hwnd)
    using Reply = CaptureReply;
};

// Releases the capture when a window of the requesting process holds it.
struct ReleaseCaptureRequest {
    WIRE_FIELDS()
    using Reply = CaptureReply;
};

struct GetCaptureRequest {
    WIRE_FIELDS()
    using Reply = WindowReply;
};

struct GetVisibleRegionRequest {
    uint64_t hwnd = 0;
    WIRE_FIELDS(hwnd)
    struct Reply {
        bool found = false;
        std::vector<Rect> rects;  // screen coordinates
        WIRE_FIELDS(found, rects)
    };
};

struct RegisterHotKeyRequest {
    uint64_t hwnd = 0;
    int32_t id = 0;
    uint32_t mods = 0;
    uint32_t vk = 0;
    WIRE_FIELDS(hwnd, id, mods, vk)
    using Reply = Found;
};

struct UnregisterHotKeyRequest {
    uint64_t hwnd = 0;
    int32_t id = 0;
    WIRE_FIELDS(hwnd, id)
    using Reply = Found;
};

// A key synthesised by a program (keybd_event).
struct KeybdEventRequest {
    uint32_t vk = 0;
    bool up = false;
    WIRE_FIELDS(vk, up)
    using Reply = Done;
};

enum PenKind : int32_t {
    kPenDown = 0,
    kPenMove = 1,
    kPenUp = 2,
};

// The user's pen.
struct InjectPenRequest {
    int32_t kind = kPenDown;  // PenKind
    int32_t x = 0, y = 0;
    WIRE_FIELDS(kind, x, y)
    using Reply = Done;
    bool Valid() const { return kind >= kPenDown && kind <= kPenUp && IsCoordinate(x) && IsCoordinate(y); }
};

// The user's key.
struct InjectKeyRequest {
    uint32_t vk = 0;
    bool up = false;
    WIRE_FIELDS(vk, up)
    using Reply = Done;
};

// The user's typed text: each character reaches the foreground window as WM_CHAR, a line break
// as a press of Enter. Characters that cannot be typed (controls other than tab and line break,
// an unpaired surrogate) refuse the whole text: nothing of it is typed.
struct InjectTextRequest {
    std::u16string text;
    WIRE_FIELDS(text)
    struct Reply {
        bool accepted = false;
        WIRE_FIELDS(accepted)
    };
};
// Longest text one InjectTextRequest takes.
constexpr size_t kMaxTypedText = 4096;

// A process took a DC on the framebuffer that may draw within `bounds` (screen coordinates),
// or released it (done). The desktop window shows what changed there: at the release, and once
// a frame time while the DC is held (an animation drawn on one DC). Sent only to a server with
// a desktop window; no answer.
struct DrawingRequest {
    Rect bounds;
    bool done = false;
    WIRE_FIELDS(bounds, done)
    using Reply = NoReply;
};

// A process beeped (MessageBeep): the desktop window flashes its frame. No answer.
struct BeepRequest {
    uint32_t type = 0;
    WIRE_FIELDS(type)
    using Reply = NoReply;
};

struct ListWindowsRequest {
    WIRE_FIELDS()
    struct Reply {
        std::vector<WindowRecord> windows;  // front first
        WIRE_FIELDS(windows)
    };
};

// The window sees every TALK and END press.
struct WatchKeysRequest {
    uint64_t hwnd = 0;
    WIRE_FIELDS(hwnd)
    using Reply = Found;
};

struct SetFullScreenRequest {
    uint64_t hwnd = 0;
    uint32_t state = 0;
    WIRE_FIELDS(hwnd, state)
    using Reply = Found;
};

struct SetEnabledRequest {
    uint64_t hwnd = 0;
    bool enabled = false;
    WIRE_FIELDS(hwnd, enabled)
    struct Reply {
        bool found = false;
        bool was_enabled = false;
        WIRE_FIELDS(found, was_enabled)
    };
};

// A program the server ended before it stopped, and how it ended.
enum EndedHow : uint8_t {
    kEndedItself,      // its message loops ended on WM_QUIT and the process went
    kEndedTerminated,  // it did not, within the limit: SIGTERM ended it
    kEndedKilled,      // nor then: SIGKILL
};
struct EndedProgram {
    int32_t pid = 0;
    std::string name;  // the process's command name
    uint8_t how = kEndedItself;
    WIRE_FIELDS(pid, name, how)
};

// The server exits after answering. With end_programs_ms, it first ends every other process
// that has windows, one after the other, the newest first: each is posted WM_CLOSE and WM_QUIT
// on each of its top-level windows (what a second start does to end a running copy) and is
// given end_programs_ms to go before it is terminated.
struct StopRequest {
    uint32_t end_programs_ms = 0;
    WIRE_FIELDS(end_programs_ms)
    struct Reply {
        std::vector<EndedProgram> ended;  // in the order they ended
        WIRE_FIELDS(ended)
    };
};

struct PingRequest {
    WIRE_FIELDS()
    using Reply = Done;
};

// Answered once the screen has settled: every other process of the device said, in one round
// of kEvSettledQuery in which nobody asked the server to change anything, that it has nothing
// to repaint and nothing that will soon repaint; or once timeout_ms have passed (settled
// false). The requester's own process is not asked: it cannot paint while it waits.
struct WaitSettledRequest {
    uint32_t timeout_ms = 0;
    WIRE_FIELDS(timeout_ms)
    struct Reply {
        bool settled = false;
        std::vector<int32_t> busy;  // not settled: the processes that were not, in the last round
        WIRE_FIELDS(settled, busy)
    };
};

// A process's answer to a kEvSettledQuery.
struct SettledAnswerRequest {
    uint32_t token = 0;
    bool settled = false;
    WIRE_FIELDS(token, settled)
    using Reply = NoReply;
};

// ---- events ----

struct PostEvent : MessageFields {};

// A message sent from another process; the process answers with kSendReply and the token.
struct SendEvent {
    uint32_t token = 0;
    MessageFields message;
    WIRE_FIELDS(token, message)
};

// Parts of the window to repaint (client coordinates).
struct InvalidateEvent {
    uint64_t hwnd = 0;
    std::vector<Rect> rects;
    WIRE_FIELDS(hwnd, rects)
};

struct ActivateEvent {
    uint64_t hwnd = 0;
    uint32_t state = 0;  // WA_*
    uint64_t other = 0;  // the window that loses or gains the activation
    WIRE_FIELDS(hwnd, state, other)
};

struct CaptureChangedEvent {
    uint64_t hwnd = 0;
    uint64_t capture = 0;  // the new holder
    WIRE_FIELDS(hwnd, capture)
};

// A key for the foreground window's process.
struct KeyEvent {
    uint64_t hwnd = 0;  // the foreground window
    uint32_t vk = 0;
    bool up = false;
    bool synthesised = false;
    WIRE_FIELDS(hwnd, vk, up, synthesised)
};

// Another process showed or hid the window.
struct ShownEvent {
    uint64_t hwnd = 0;
    bool visible = false;
    WIRE_FIELDS(hwnd, visible)
};

// Characters typed for the foreground window's process (UTF-16 units, each one WM_CHAR).
struct CharsEvent {
    uint64_t hwnd = 0;  // the foreground window
    std::u16string text;
    WIRE_FIELDS(hwnd, text)
};

// Has the process anything to repaint, a message to handle or an animation timer due? It
// answers with kSettledAnswer and the token.
struct SettledQueryEvent {
    uint32_t token = 0;
    WIRE_FIELDS(token)
};

// The entry of a request or event in its list: its number on the wire and, for a request, its
// Effect. Only the structures of the lists have one. (A number listed twice stops the build at
// the dispatch, where it would be a second case of its switch.)
template <class Body>
struct Listed;
#define DORVANE_LIST_REQUEST(name, number, effect) \
    template <>                                    \
    struct Listed<name##Request> {                 \
        static constexpr Request kType = k##name;  \
        static constexpr Effect kEffect = effect;  \
    };
DORVANE_DEVICE_REQUESTS(DORVANE_LIST_REQUEST)
#undef DORVANE_LIST_REQUEST
#define DORVANE_LIST_EVENT(name, number)          \
    template <>                                   \
    struct Listed<name##Event> {                  \
        static constexpr Event kType = kEv##name; \
    };
DORVANE_DEVICE_EVENTS(DORVANE_LIST_EVENT)
#undef DORVANE_LIST_EVENT

// The number of a request or event on the wire.
template <class Body>
constexpr uint32_t kTypeOf = Listed<Body>::kType;

// The request is answered: its Reply is not NoReply.
template <class Request>
constexpr bool kAnswered = !std::is_same_v<typename Request::Reply, NoReply>;

// ---- packets ----

template <class T>
struct IsVector : std::false_type {
};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
};

class Writer {
public:
    Writer(uint32_t type, uint32_t seq)
    {
        u32(type);
        u32(seq);
    }
    Writer& u8(uint8_t v) { return raw(&v, 1); }
    Writer& u32(uint32_t v) { return raw(&v, 4); }
    Writer& i32(int32_t v) { return raw(&v, 4); }
    Writer& u64(uint64_t v) { return raw(&v, 8); }
    Writer& i64(int64_t v) { return raw(&v, 8); }
    Writer& bytes(const void* p, uint32_t n)
    {
        u32(n);
        return raw(p, n);
    }
    Writer& str(const std::u16string& s) { return bytes(s.data(), uint32_t(s.size() * 2)); }

    // One value of any field type.
    template <class T>
    Writer& put(const T& v)
    {
        if constexpr (std::is_same_v<T, bool>)
            u8(v ? 1 : 0);
        else if constexpr (std::is_integral_v<T>)
            raw(&v, sizeof v);
        else if constexpr (std::is_same_v<T, std::u16string>)
            str(v);
        else if constexpr (std::is_same_v<T, std::string>)
            bytes(v.data(), uint32_t(v.size()));
        else if constexpr (std::is_same_v<T, std::vector<uint8_t>>)
            bytes(v.data(), uint32_t(v.size()));
        else if constexpr (IsVector<T>::value) {
            u32(uint32_t(v.size()));
            for (const auto& item : v) put(item);
        } else
            v.Fields(*this);
        return *this;
    }
    template <class... T>
    void operator()(const T&... v)
    {
        (put(v), ...);
    }
    const std::vector<uint8_t>& data() const { return buf_; }

private:
    Writer& raw(const void* p, size_t n)
    {
        const size_t at = buf_.size();
        buf_.resize(at + n);
        if (n) std::memcpy(buf_.data() + at, p, n);
        return *this;
    }
    std::vector<uint8_t> buf_;
};

// Reads a packet; a short or malformed packet sets ok() to false and yields zeros.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n)
    {
        type_ = u32();
        seq_ = u32();
    }
    explicit Reader(const std::vector<uint8_t>& v) : Reader(v.data(), v.size()) {}
    uint32_t type() const { return type_; }
    uint32_t seq() const { return seq_; }
    bool ok() const { return ok_; }
    // Every byte of the packet has been read.
    bool at_end() const { return pos_ == n_; }
    uint32_t u32()
    {
        uint32_t v = 0;
        raw(&v, 4);
        return v;
    }

    template <class T>
    void get(T& v)
    {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            raw(&b, 1);
            v = b != 0;
        } else if constexpr (std::is_integral_v<T>) {
            v = 0;
            raw(&v, sizeof v);
        } else if constexpr (std::is_same_v<T, std::u16string>) {
            std::vector<uint8_t> b;
            get(b);
            v.assign(b.size() / 2, u'\0');
            if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * 2);
        } else if constexpr (std::is_same_v<T, std::string>) {
            std::vector<uint8_t> b;
            get(b);
            v.assign(b.begin(), b.end());
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
            uint32_t n = u32();
            v.clear();
            if (!ok_ || n > n_ - pos_) {
                ok_ = false;
                return;
            }
            v.assign(p_ + pos_, p_ + pos_ + n);
            pos_ += n;
        } else if constexpr (IsVector<T>::value) {
            uint32_t n = u32();
            v.clear();
            // Each item takes at least a byte: a count beyond the packet is damage.
            if (n > n_ - pos_) ok_ = false;
            for (uint32_t i = 0; i < n && ok_; ++i) get(v.emplace_back());
        } else {
            v.Fields(*this);
        }
    }
    template <class... T>
    void operator()(T&... v)
    {
        (get(v), ...);
    }

private:
    void raw(void* out, size_t n)
    {
        if (!ok_ || n > n_ - pos_) {
            ok_ = false;
            return;
        }
        std::memcpy(out, p_ + pos_, n);
        pos_ += n;
    }
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
    uint32_t type_ = 0, seq_ = 0;
};

// Whether every value of a request is in its range: each structure with a Valid() (at any
// depth, in lists too) says so for its own fields. A request that is not is damaged: a process
// does not send it, and the server serves it as it serves a damaged packet.
class Checker {
public:
    template <class T>
    void check(const T& v)
    {
        if constexpr (requires { v.Valid(); }) ok_ = ok_ && v.Valid();
        if constexpr (requires { v.Fields(*this); })
            v.Fields(*this);
        else if constexpr (IsVector<T>::value) {
            if constexpr (std::is_class_v<typename T::value_type>)
                for (const auto& item : v) check(item);
        }
    }
    template <class... T>
    void operator()(const T&... v)
    {
        (check(v), ...);
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

template <class Body>
bool Valid(const Body& body)
{
    Checker checker;
    checker.check(body);
    return checker.ok();
}

// The packet of one request, reply or event.
template <class Body>
Writer Pack(uint32_t type, uint32_t seq, const Body& body)
{
    Writer w(type, seq);
    w.put(body);
    return w;
}

// Reads a packet's body: false unless it holds exactly the fields of Body.
template <class Body>
bool Unpack(const uint8_t* p, size_t n, Body* body)
{
    Reader r(p, n);
    r.get(*body);
    return r.ok() && r.at_end();
}
template <class Body>
bool Unpack(const std::vector<uint8_t>& packet, Body* body)
{
    return Unpack(packet.data(), packet.size(), body);
}

// Largest packet either side sends; WM_COPYDATA payloads above it are refused.
constexpr size_t kMaxPacket = 256 * 1024;
constexpr size_t kMaxCopyData = kMaxPacket - 4096;

// Framebuffer file header (run/framebuffer), followed by the pixel rows, top row first.
struct FramebufferHeader {
    uint32_t magic;  // kFramebufferMagic
    uint32_t width;
    uint32_t height;
    uint32_t bpp;
    uint32_t stride;
    // Grows whenever the server computes the windows' visible regions anew, before it answers
    // the request that changed them: a process may keep a window's region while it stays.
    uint32_t regions;
    uint32_t reserved[10];
};
constexpr uint32_t kFramebufferMagic = 0x42465644;  // "DVFB"
static_assert(sizeof(FramebufferHeader) == 64);

// The first window handle the server hands out; handles are even and never reused.
constexpr uint64_t kFirstHandle = 0x10010;
// The desktop window (owned by the server).
constexpr uint64_t kDesktopHandle = 0x10002;
// The class of the home screen's window, always at the bottom of the window order.
constexpr char16_t kHomeScreenClass[] = u"DesktopExplorerWindow";

std::string SocketPath(const std::string& device_dir);
std::string FramebufferPath(const std::string& device_dir);

}  // namespace plat::wire
