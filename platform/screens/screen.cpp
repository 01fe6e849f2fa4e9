// The device's screens: metrics, fonts, drawing helpers and the full-screen window.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "plat/device.h"
#include "plat/screens.h"
#include "plat/server.h"

namespace plat::screens {

// All sizes but the screen's follow from the icon size. An icon of 32 gives a unit of 4, bars of
// 24, rows of 28 and fonts of 14, 13 and 11 pixels. The minimum of 16 keeps the unit at 2 or more.
Metrics Metrics::Get()
{
    Metrics m;
    m.width = GetSystemMetrics(SM_CXSCREEN);
    m.height = GetSystemMetrics(SM_CYSCREEN);
    m.icon = std::max(16, int(GetSystemMetrics(SM_CXICON)));
    m.unit = m.icon / 8;
    m.bar = m.icon * 3 / 4;
    m.row = m.icon * 7 / 8;
    m.title_font = m.icon * 7 / 16;
    m.body_font = m.icon * 13 / 32;
    m.small_font = m.icon * 11 / 32;
    return m;
}

// A non-empty environment variable wins over the device setting; one that is set but empty counts
// as absent.
std::string ScriptedAnswer(const char* env, const char* setting)
{
    if (const char* v = std::getenv(env); v && *v) return v;
    return plat::GetDeviceSetting(setting, "");
}

// The answer "screen" forces the screen, and other non-empty text suppresses it. Only an empty
// answer leaves the choice to the device's state.
bool ShowsScreen(const std::string& answer)
{
    if (answer == "screen") return true;
    if (!answer.empty()) return false;
    // Without a running device server nobody can be looking (and none is started to find out).
    plat::ScreenInfo info;
    return plat::IsServerRunning() && plat::GetScreenInfo(&info) && info.desktop;
}

std::u16string Format(const char16_t* format, ...)
{
    // The terminator takes one place, so a result has at most 511 characters.
    WCHAR buf[512];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buf, 512, format, args);
    va_end(args);
    return n < 0 ? std::u16string(buf) : std::u16string(buf, size_t(n));
}

// Fonts are made once for each size and weight and then shared, so callers must not delete the
// handle. The lock lets several threads ask at once, and the map is never destroyed. A failed
// creation leaves a null entry, which the next call tries again.
HFONT Font(int pixels, bool bold)
{
    static std::mutex mu;
    static std::map<std::pair<int, bool>, HFONT>* fonts = new std::map<std::pair<int, bool>, HFONT>;
    std::lock_guard<std::mutex> lock(mu);
    HFONT& f = (*fonts)[{pixels, bold}];
    if (!f) {
        LOGFONTW lf{};
        // A negative height asks for the character height, without the internal leading a positive
        // one would include.
        lf.lfHeight = -pixels;
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        lf.lfQuality = CLEARTYPE_QUALITY;
        const char16_t face[] = u"Tahoma";
        std::memcpy(lf.lfFaceName, face, sizeof(face));
        f = CreateFontIndirectW(&lf);
    }
    return f;
}

void Fill(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Draws four one-pixel strips inside r. The right and bottom edges of a RECT are exclusive, so a
// box from 0 to 10 has its last line at 9.
void Frame(HDC dc, const RECT& r, COLORREF color)
{
    Fill(dc, {r.left, r.top, r.right, r.top + 1}, color);
    Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, color);
    Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, color);
    Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, color);
}

// DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter. The old font is
// put back, but text colour and background mode stay changed.
void Text(HDC dc, const std::u16string& text, RECT r, HFONT font, COLORREF color, UINT format)
{
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), int(text.size()), &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

int TextHeight(HDC dc, const std::u16string& text, int width, HFONT font)
{
    if (text.empty()) return 0;
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, width, 0};
    // DT_CALCRECT measures without drawing. The word breaking must match that of the later
    // drawing, or the height would be for other lines.
    int h = DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    return h;
}

// Gives a bitmap of the area's size, filled with the background. An empty area still gets one
// pixel, so that there is a bitmap to draw on.
Offscreen::Offscreen(HDC target, const RECT& area, COLORREF background) : target_(target), area_(area)
{
    int w = std::max(1, int(area.right - area.left)), h = std::max(1, int(area.bottom - area.top));
    dc_ = CreateCompatibleDC(target);
    bmp_ = CreateCompatibleBitmap(target, w, h);
    old_ = SelectObject(dc_, bmp_);
    Fill(dc_, {0, 0, w, h}, background);
}

// The drawing reaches the target only here, so target must still be valid when this object goes
// out of scope. The copy uses the real size, not the one-pixel minimum.
Offscreen::~Offscreen()
{
    BitBlt(target_, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top, dc_, 0, 0, SRCCOPY);
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
}

// ---- Screen ----

Screen::Screen(std::u16string window_class, std::u16string title)
    : class_(std::move(window_class)), title_(std::move(title)), m_(Metrics::Get())
{
}

Screen::~Screen()
{
    if (hwnd_ && IsWindow(hwnd_)) {
        // Cut loose first: messages sent during DestroyWindow then go to DefWindowProcW and not to
        // an object already being destroyed.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// Registers the window class on first use, then makes the window. OnCreated runs while it is still
// hidden, so a subclass can finish its setup before the first paint.
bool Screen::Create(HWND owner)
{
    WNDCLASSW wc{};
    if (!GetClassInfoW(GetModuleHandleW(nullptr), class_.c_str(), &wc)) {
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = class_.c_str();
        if (!RegisterClassW(&wc)) return false;
    }
    // Read again, as the screen's size may have changed since the constructor ran.
    m_ = Metrics::Get();
    hwnd_ = CreateWindowExW(0, class_.c_str(), title_.c_str(), WS_POPUP, 0, 0, m_.width, m_.height,
                            owner && IsWindow(owner) ? owner : nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) return false;
    OnCreated();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    UpdateWindow(hwnd_);
    return true;
}

// Handles messages until Close is called, the window is gone or the thread is told to quit. The
// window is destroyed here in the first and last case, and hwnd_ is null afterwards.
INT_PTR Screen::Run(INT_PTR quit_result)
{
    MSG msg;
    bool quit = false;
    WPARAM quit_code = 0;
    while (!closed_ && hwnd_ && IsWindow(hwnd_)) {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            quit = true;
            quit_code = msg.wParam;
            result_ = quit_result;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    // The quit message was consumed by this loop; posting it again lets an outer loop end too.
    if (quit) PostQuitMessage(int(quit_code));
    return result_;
}

// The first result counts and later calls do nothing. The window lives on until Run destroys it,
// so a handler may still use it after calling this.
void Screen::Close(INT_PTR result)
{
    if (closed_) return;
    closed_ = true;
    result_ = result;
    // Wakes the loop of Run.
    if (hwnd_) PostMessageW(hwnd_, WM_NULL, 0, 0);
}

void Screen::Invalidate()
{
    // Nothing happens before Create, so titles and soft keys can be set from a constructor. FALSE
    // skips erasing, as Paint covers the whole window.
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Screen::SetTitle(std::u16string title)
{
    title_ = std::move(title);
    if (hwnd_) SetWindowTextW(hwnd_, title_.c_str());
    Invalidate();
}

void Screen::SetSoftKeys(std::u16string left, std::u16string right)
{
    left_ = std::move(left);
    right_ = std::move(right);
    Invalidate();
}

// What lies between the two bars: on a screen of 240 by 320 with bars of 24, rows 24 up to 296.
RECT Screen::Content() const { return {0, m_.bar, m_.width, m_.height - m_.bar}; }

void Screen::PaintTitle(HDC dc, const RECT& bar)
{
    RECT t = bar;
    t.left += m_.unit * 2;
    t.right -= m_.unit * 2;
    Text(dc, title_, t, Font(m_.title_font, true), kBarText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void Screen::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    // Drawn off screen first, so that nobody sees a half-drawn screen.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, m_.width, m_.height);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, m_.width, m_.height};
    Fill(mem, all, kPageBack);
    RECT title{0, 0, m_.width, m_.bar};
    Fill(mem, title, kTitleBack);
    PaintTitle(mem, title);
    RECT content = Content();
    PaintContent(mem, content);
    // Painted after the content, so anything drawn too low is covered by the key bar.
    RECT keys{0, m_.height - m_.bar, m_.width, m_.height};
    Fill(mem, keys, kBarBack);
    HFONT f = Font(m_.title_font, true);
    // The halves meet at the same x that decides between left and right when the pen is lifted in
    // Handle.
    RECT l{keys.left, keys.top, m_.width / 2, keys.bottom}, r{m_.width / 2, keys.top, keys.right, keys.bottom};
    Text(mem, left_, l, f, kBarText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    Text(mem, right_, r, f, kBarText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    BitBlt(dc, 0, 0, m_.width, m_.height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK Screen::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Ties the window to its object, passed by Create as the last argument. Messages that come
    // before this one find no object and get the default handling.
    if (msg == WM_CREATE) {
        auto* s = static_cast<Screen*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        s->hwnd_ = hwnd;
        return 0;
    }
    auto* s = reinterpret_cast<Screen*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
    return s->Handle(msg, wp, lp);
}

LRESULT Screen::Handle(UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    // A subclass sees each message first and can replace the handling below by returning true.
    if (OnMessage(msg, wp, lp, &result)) return result;
    // The casts keep the sign: with the pen captured, positions left of or above the window are
    // negative.
    POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
    switch (msg) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYUP:
        // Soft keys act on release, and their key-down is ignored below, so holding one down
        // doesn't repeat it.
        if (wp == VK_F1 || wp == VK_F2) OnSoftKey(wp == VK_F1);
        return 0;
    case WM_KEYDOWN:
        if (wp != VK_F1 && wp != VK_F2) OnKeyDown(UINT(wp));
        return 0;
    case WM_CHAR: OnChar(char16_t(wp)); return 0;
    case WM_LBUTTONDOWN:
        // Where the pen went down decides who gets the whole stroke: one begun on the key bar
        // never reaches the content.
        pen_in_bar_ = p.y >= m_.height - m_.bar;
        if (!pen_in_bar_) {
            SetCapture(hwnd_);
            // A press on the title bar is captured but not passed on.
            if (p.y >= m_.bar) OnPenDown(p);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (!pen_in_bar_ && (wp & MK_LBUTTON)) OnPenMove(p);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd_) ReleaseCapture();
        if (pen_in_bar_) {
            pen_in_bar_ = false;
            // The key counts only if the pen is also lifted on the bar; sliding off it cancels.
            // The side is taken from where it is lifted.
            if (p.y >= m_.height - m_.bar && p.y < m_.height) OnSoftKey(p.x < m_.width / 2);
            return 0;
        }
        OnPenUp(p);
        return 0;
    case WM_TIMER: OnTimer(wp); return 0;
    // Closing goes through Close, so Run returns IDCANCEL and destroys the window itself.
    case WM_CLOSE: Close(IDCANCEL); return 0;
    default: return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

}  // namespace plat::screens
