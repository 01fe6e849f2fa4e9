// The wire protocol between the device server and the processes of the device: one
// SOCK_SEQPACKET connection per process, one packet per request, reply or event.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plat::wire {

// Requests (process -> server). The server answers each with a packet of the same seq,
// except kSendReply, which has no answer.
enum Request : uint32_t {
    kHello = 1,         // pid -> fb width, height, bpp, stride
    kCreateWindow,      // tid, owner, class, title, rect, style, exstyle -> hwnd, act
    kDestroyWindow,     // hwnd -> act
    kSetText,           // hwnd, title
    kSetRect,           // hwnd, rect
    kShow,              // hwnd, visible, activate -> was visible, act
    kSetZOrder,         // hwnd, mode (0 top, 1 bottom, -1 topmost, -2 not topmost)
    kSetForeground,     // hwnd, raise owned -> ok, act
    kGetForeground,     // -> hwnd
    kFindWindow,        // has class, class, has title, title -> hwnd
    kGetWindowInfo,     // hwnd -> WindowRecord (exists flag)
    kPost,              // hwnd, msg, w, l, data -> ok
    kSend,              // hwnd, msg, w, l, data -> ok, result (answered when the target answers)
    kSendReply,         // token, result (no answer)
    kSetCapture,        // hwnd -> previous
    kReleaseCapture,    // hwnd -> previous
    kGetCapture,        // -> hwnd
    kGetVisibleRegion,  // hwnd -> rects (screen coordinates)
    kRegisterHotKey,    // hwnd, id, mods, vk -> ok
    kUnregisterHotKey,  // hwnd, id -> ok
    kKeybdEvent,        // vk, up: a synthesised key
    kInjectPen,         // kind (0 down, 1 move, 2 up), x, y: the user's pen
    kInjectKey,         // vk, up: the user's key
    kListWindows,       // -> count, WindowRecord...
    kWatchKeys,         // hwnd: this window sees TALK and END
    kSetFullScreen,     // hwnd, state
    kSetEnabled,        // hwnd, enabled
    kStop,              // the server exits
    kPing,
};

// Events (server -> process), seq 0.
enum Event : uint32_t {
    kEvPost = 100,      // hwnd, msg, w, l, data
    kEvSend,            // token, hwnd, msg, w, l, data
    kEvInvalidate,      // hwnd, rects (client coordinates)
    kEvActivate,        // hwnd, state (WA_*), other hwnd
    kEvCaptureChanged,  // hwnd, new capture
    kEvKey,             // hwnd (foreground), vk, up, synthesised
    kEvShown,           // hwnd, visible: another process showed or hid the window
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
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
};

// Activation change caused by a request: the old and new foreground windows (0 for none).
struct ActChange {
    uint64_t old_fg = 0;
    int32_t old_pid = 0;
    uint64_t new_fg = 0;
    int32_t new_pid = 0;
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
    Writer& rect(const Rect& r)
    {
        i32(r.left);
        i32(r.top);
        i32(r.right);
        return i32(r.bottom);
    }
    Writer& act(const ActChange& a)
    {
        u64(a.old_fg);
        i32(a.old_pid);
        u64(a.new_fg);
        return i32(a.new_pid);
    }
    Writer& record(const WindowRecord& w)
    {
        u64(w.hwnd);
        u64(w.owner);
        i32(w.pid);
        u32(w.tid);
        str(w.cls);
        str(w.title);
        rect(w.rect);
        u32(w.style);
        u32(w.exstyle);
        u8(w.visible);
        u8(w.topmost);
        u8(w.enabled);
        u8(w.foreground);
        i32(w.z);
        return u32(w.fullscreen);
    }
    const std::vector<uint8_t>& data() const { return buf_; }

private:
    Writer& raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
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
    uint8_t u8()
    {
        uint8_t v = 0;
        raw(&v, 1);
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        raw(&v, 4);
        return v;
    }
    int32_t i32()
    {
        int32_t v = 0;
        raw(&v, 4);
        return v;
    }
    uint64_t u64()
    {
        uint64_t v = 0;
        raw(&v, 8);
        return v;
    }
    int64_t i64()
    {
        int64_t v = 0;
        raw(&v, 8);
        return v;
    }
    std::vector<uint8_t> bytes()
    {
        uint32_t n = u32();
        if (!ok_ || n > n_ - pos_) {
            ok_ = false;
            return {};
        }
        std::vector<uint8_t> v(p_ + pos_, p_ + pos_ + n);
        pos_ += n;
        return v;
    }
    std::u16string str()
    {
        std::vector<uint8_t> b = bytes();
        std::u16string s(b.size() / 2, u'\0');
        if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
        return s;
    }
    Rect rect()
    {
        Rect r;
        r.left = i32();
        r.top = i32();
        r.right = i32();
        r.bottom = i32();
        return r;
    }
    ActChange act()
    {
        ActChange a;
        a.old_fg = u64();
        a.old_pid = i32();
        a.new_fg = u64();
        a.new_pid = i32();
        return a;
    }
    WindowRecord record()
    {
        WindowRecord w;
        w.hwnd = u64();
        w.owner = u64();
        w.pid = i32();
        w.tid = u32();
        w.cls = str();
        w.title = str();
        w.rect = rect();
        w.style = u32();
        w.exstyle = u32();
        w.visible = u8();
        w.topmost = u8();
        w.enabled = u8();
        w.foreground = u8();
        w.z = i32();
        w.fullscreen = u32();
        return w;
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
    uint32_t reserved[11];
};
constexpr uint32_t kFramebufferMagic = 0x42465644;  // "DVFB"
static_assert(sizeof(FramebufferHeader) == 64);

// The first window handle the server hands out; handles are even and never reused.
constexpr uint64_t kFirstHandle = 0x10010;
// The desktop window (owned by the server).
constexpr uint64_t kDesktopHandle = 0x10002;

std::string SocketPath(const std::string& device_dir);
std::string FramebufferPath(const std::string& device_dir);

}  // namespace plat::wire
