// Keys, system metrics, the device tool's view of the server, screenshots.

#include <algorithm>
#include <array>
#include <utility>
#include <cstdio>
#include <cstring>

#include "plat/device.h"
#include "plat/server.h"
#include "plat/surface.h"
#include "user_internal.h"

namespace plat::user {

using namespace plat::wire;

namespace {
// Answers the USER calls for keys, metrics, colours and cursors inside the process, and gives a
// device tool its window list, input injection and screen reads. Key state has two tables: NoteKey
// fills g_keys for GetAsyncKeyState, while GetKeyState reads the calling thread's queue, which
// changes as that thread takes key messages. Metrics are cached until the device generation
// changes. Injected input goes to the server as a request followed by a ping, whereas pixels are
// read straight from the mapped framebuffer with no request.
std::mutex g_keys_mu;
std::array<bool, 256> g_keys{};

struct Metrics {
    unsigned generation = ~0u;
    int cx = 240, cy = 320, icon = 32, small = 16;
};
std::mutex g_metrics_mu;
Metrics g_metrics;

// The settings are read again only when the device generation differs from the cached one, so a
// setting changed within one generation is not noticed.
const Metrics& CurrentMetrics()
{
    std::lock_guard<std::mutex> lk(g_metrics_mu);
    if (g_metrics.generation != plat::DeviceGeneration()) {
        // Starts from the defaults, not from the old cache, so leaving a vga device brings back
        // 240x320 and the small icons.
        Metrics m;
        m.generation = plat::DeviceGeneration();
        if (plat::GetDeviceSetting("screen", "qvga") == "vga") {
            m.cx = 480;
            m.cy = 640;
            m.icon = 64;
            m.small = 32;
        }
        // Swapped after the resolution is chosen: vga in landscape turns 480x640 into 640x480, and
        // the icon sizes stay as they are.
        if (plat::GetDeviceSetting("orientation", "portrait") == "landscape") std::swap(m.cx, m.cy);
        g_metrics = m;
    }
    return g_metrics;
}

}  // namespace

void NoteKey(UINT vk, bool down)
{
    std::lock_guard<std::mutex> lk(g_keys_mu);
    g_keys[vk & 0xFF] = down;
    // A left or right shift also sets the plain VK_SHIFT entry, so a query for either form sees
    // the press.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) g_keys[VK_SHIFT] = down;
}

}  // namespace plat::user

using namespace plat::user;
using namespace plat::wire;

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo)
{
    // Only the key and its up or down state travel; scan and extraInfo are dropped. No ping
    // follows, so the input may still be on its way to its window on return.
    CallServer(KeybdEventRequest{vk, (flags & KEYEVENTF_KEYUP) != 0});
}

SHORT GetAsyncKeyState(int vk)
{
    std::lock_guard<std::mutex> lk(g_keys_mu);
    // 0x8000 makes the SHORT negative, so callers can test for less than zero. The low bit stays
    // clear.
    return g_keys[vk & 0xFF] ? SHORT(0x8000) : 0;
}

SHORT GetKeyState(int vk)
{
    // This is the state as of the last key message the thread removed, so it fits the message
    // being handled even when later keys already wait in the queue.
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lk(q->m);
    return q->keys[vk & 0xFF] ? SHORT(0x8000) : 0;
}

int GetSystemMetrics(int index)
{
    const Metrics& m = CurrentMetrics();
    // 1 for 32-pixel icons and 2 for 64, so a caption is 26 or 52 high. Borders and cursors keep
    // one size on both screens.
    int scale = m.icon / 32;
    switch (index) {
    case SM_CXSCREEN: return m.cx;
    case SM_CYSCREEN: return m.cy;
    case SM_CXICON:
    case SM_CYICON: return m.icon;
    case SM_CXSMICON:
    case SM_CYSMICON: return m.small;
    case SM_CXVSCROLL:
    case SM_CXHSCROLL: return 13 * scale;
    case SM_CYHSCROLL:
    case SM_CYVSCROLL: return 13 * scale;
    case SM_CYCAPTION: return 26 * scale;
    case SM_CYMENU: return 26 * scale;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 2 * scale;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    default: return 0;
    }
}

DWORD GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    default: return 0;
    }
}

namespace plat {

std::vector<WindowInfo> ListWindows()
{
    std::vector<WindowInfo> out;
    auto c = Conn();
    // A missing server and a failed call both give an empty list, which the caller cannot tell
    // from a screen without windows.
    if (!c) return out;
    ListWindowsRequest::Reply reply;
    if (!c->Call(ListWindowsRequest{}, &reply)) return out;
    for (const WindowRecord& rec : reply.windows) {
        WindowInfo info;
        info.hwnd = ToHwnd(rec.hwnd);
        info.owner = ToHwnd(rec.owner);
        info.pid = rec.pid;
        info.class_name = rec.cls;
        info.title = rec.title;
        info.rect = RECT{rec.rect.left, rec.rect.top, rec.rect.right, rec.rect.bottom};
        info.visible = rec.visible;
        info.topmost = rec.topmost;
        info.enabled = rec.enabled;
        info.foreground = rec.foreground;
        info.z = rec.z;
        info.fullscreen = rec.fullscreen;
        out.push_back(info);
    }
    return out;
}

bool WaitScreenSettled(int timeout_ms, std::vector<int>* busy)
{
    // Cleared before anything can fail, so a false result never leaves names from an earlier call
    // in it.
    if (busy) busy->clear();
    auto c = Conn();
    if (!c) return false;
    WaitSettledRequest::Reply reply;
    // Messages sent to this thread meanwhile are answered, so that no one waits for it.
    auto q = CurrentQueue();
    // The time limit is the server's to keep; this call sets none of its own. A negative limit is
    // sent as 0.
    if (!c->Call(WaitSettledRequest{uint32_t(std::max(timeout_ms, 0))}, &reply, q.get())) return false;
    if (busy) busy->assign(reply.busy.begin(), reply.busy.end());
    return reply.settled;
}

bool InjectPen(PenAction action, int x, int y)
{
    PenKind kind = action == PenAction::Down ? kPenDown : action == PenAction::Move ? kPenMove : kPenUp;
    return CallServer(InjectPenRequest{kind, x, y}) && CallServer(PingRequest{});
}

// If the press fails, no release is sent. The ping inside the first call puts the press in its
// window's queue before the release goes out.
bool InjectTap(int x, int y) { return InjectPen(PenAction::Down, x, y) && InjectPen(PenAction::Up, x, y); }

// The server answers an injected input before it routes it; the answer to the ping after it
// comes once the input has been sent on to its window's process. A window of this process has
// the input in its queue when these return.
bool InjectKey(UINT vk, bool up) { return CallServer(InjectKeyRequest{vk, up}) && CallServer(PingRequest{}); }

bool InjectKeyPress(UINT vk) { return InjectKey(vk, false) && InjectKey(vk, true); }

bool InjectChar(char16_t ch)
{
    // Letter and digit keys have the codes of the capital letters and digits, so 'a' (97) becomes
    // 65. The shifted keys must match TranslateMessage, which turns shift with '8' back into '*'.
    UINT vk = 0;
    bool shift = false;
    if (ch >= 'a' && ch <= 'z')
        vk = UINT(ch - 32);
    else if (ch >= 'A' && ch <= 'Z') {
        vk = ch;
        shift = true;
    } else if (ch >= '0' && ch <= '9')
        vk = ch;
    else if (ch == ' ')
        vk = VK_SPACE;
    else if (ch == '*') {
        vk = '8';
        shift = true;
    } else if (ch == '#') {
        vk = '3';
        shift = true;
    } else if (ch == '+') {
        vk = VK_OEM_PLUS;
        shift = true;
    } else if (ch == '-')
        vk = VK_OEM_MINUS;
    else if (ch == '.')
        vk = VK_OEM_PERIOD;
    else if (ch == ',')
        vk = VK_OEM_COMMA;
    else if (ch == '/')
        vk = VK_OEM_2;
    else if (ch == '\r' || ch == '\n')
        vk = VK_RETURN;
    // A character with no key here is refused before anything is sent.
    if (!vk) return false;
    bool ok = true;
    if (shift) ok = InjectKey(VK_SHIFT, false);
    ok = ok && InjectKeyPress(vk);
    // Shift is released even when the key press failed, or it would stay down for later input. The
    // call stands before ok so that a failure cannot skip it.
    if (shift) ok = InjectKey(VK_SHIFT, true) && ok;
    return ok;
}

bool InjectText(const std::u16string& text)
{
    InjectTextRequest::Reply reply;
    return CallServer(InjectTextRequest{text}, &reply) && reply.accepted && CallServer(PingRequest{});
}

bool WatchSystemKeys(HWND hwnd)
{
    Found reply;
    return CallServer(WatchKeysRequest{FromHwnd(hwnd)}, &reply) && reply.found;
}

bool GetScreenInfo(ScreenInfo* info)
{
    auto c = Conn();
    if (!c || !info) return false;
    info->width = int(c->fb().width);
    info->height = int(c->fb().height);
    info->bpp = int(c->fb().bpp);
    info->desktop = c->desktop();
    return true;
}

namespace {

// The caller checks that x and y are inside the screen. Rows are found by stride, which may be
// larger than the visible width. The result has red in bits 16 to 23, unlike a COLORREF.
uint32_t PixelAt(const uint8_t* pixels, const wire::FramebufferHeader& fb, int x, int y)
{
    const uint8_t* row = pixels + size_t(y) * fb.stride;
    if (fb.bpp == 16) {
        uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        // White, 0xFFFF, gives 31, 63 and 31, which shift to 248, 252 and 248, so full white reads
        // as 0xF8FCF8.
        uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // RGB565 to 8-bit channels by shifting, as everywhere on the device.
        return ((r << 3) << 16) | ((g << 2) << 8) | (b << 3);
    }
    // Other depths are read as blue, green, red in memory order, which needs at least three bytes
    // a pixel.
    const uint8_t* p = row + x * (fb.bpp / 8);
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

}  // namespace

bool ReadScreenPixel(int x, int y, uint32_t* rgb)
{
    auto c = Conn();
    if (!c || !c->pixels() || !rgb) return false;
    const auto& fb = c->fb();
    // Negative values are refused first; PixelAt would otherwise turn them into huge offsets.
    if (x < 0 || y < 0 || x >= int(fb.width) || y >= int(fb.height)) return false;
    *rgb = PixelAt(c->pixels(), fb, x, y);
    return true;
}

bool Screenshot(const std::string& png_path, std::string* error)
{
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    auto c = Conn();
    if (!c || !c->pixels()) return fail("no device server for " + plat::DeviceDir());
    const auto& fb = c->fb();
    // Rows are packed with three bytes a pixel and no padding, whatever the stride of the screen.
    std::vector<uint8_t> rgb(size_t(fb.width) * fb.height * 3);
    uint8_t* out = rgb.data();
    for (uint32_t y = 0; y < fb.height; ++y)
        for (uint32_t x = 0; x < fb.width; ++x, out += 3) {
            uint32_t v = PixelAt(c->pixels(), fb, int(x), int(y));
            out[0] = uint8_t(v >> 16);
            out[1] = uint8_t(v >> 8);
            out[2] = uint8_t(v);
        }
    std::string message;
    if (!plat::WriteRgbPng(png_path, int(fb.width), int(fb.height), rgb, &message))
        return fail(message.empty() ? "cannot write " + png_path : message);
    return true;
}

}  // namespace plat

namespace {
// Each thread has its own cursor, null until its first SetCursor.
thread_local HCURSOR t_cursor = nullptr;
}

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name)
{
    // The handle is the resource id itself, so nothing is loaded or freed. Only the arrow and wait
    // ids without a module are known.
    const ULONG_PTR id = ULONG_PTR(name);
    if (module || (id != ULONG_PTR(IDC_ARROW) && id != ULONG_PTR(IDC_WAIT))) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = t_cursor;
    t_cursor = cursor;
    return previous;
}

HCURSOR GetCursor() { return t_cursor; }
