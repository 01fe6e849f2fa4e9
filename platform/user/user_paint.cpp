// Painting: update regions, BeginPaint/EndPaint, window and screen DCs on the framebuffer.
#include <algorithm>
#include <map>
#include <mutex>

#include <wingdi.h>

#include "plat/surface.h"
#include "user_internal.h"

namespace plat::user {

using namespace plat::wire;

// Collects client-coordinate rectangles until BeginPaint takes the region as a whole. It takes
// Lock() itself, so callers must not hold it, and releases it before the wake so that the woken
// thread can take it at once.
void AddUpdate(Window& w, const std::vector<Rect>& rects, bool erase)
{
    {
        std::lock_guard<std::mutex> lk(Lock());
        // The client area is the window moved to the origin: a window from 10,20 to 110,70 gives
        // 0,0 to 100,50. Clipping to it keeps parts outside the window out of the region.
        Rect client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
        for (const Rect& r : rects) Add(&w.update, Intersect(r, client));
        // A call with erase false leaves an earlier erase request standing; BeginPaint or
        // ValidateRect clears it.
        if (erase) w.erase = true;
    }
    w.queue->Wake();
}

namespace {

std::vector<RECT> ToClip(const std::vector<Rect>& region)
{
    // An empty region must clip everything away; a surface DC without clip draws everywhere.
    if (region.empty()) return {RECT{0, 0, 0, 0}};
    std::vector<RECT> out;
    for (const Rect& r : region) out.push_back(RECT{r.left, r.top, r.right, r.bottom});
    return out;
}

// Points the surface at the connection's own pixels without copying them. Without a connection or
// pixels it returns false and leaves *s untouched.
bool ScreenSurface(Surface* s)
{
    auto c = Conn();
    if (!c || !c->pixels()) return false;
    s->bits = c->pixels();
    s->width = int(c->fb().width);
    s->height = int(c->fb().height);
    s->stride = int(c->fb().stride);
    s->bpp = int(c->fb().bpp);
    return true;
}

// Where the framebuffer DCs of this process may draw (screen coordinates). The server hears of
// each DC before its clip is read and when it is released: it shows what changed there in its
// desktop window, and has the windows repainted that came over one while it was held.
std::mutex g_drawing_mu;
// Guarded by g_drawing_mu. The entry keeps the announced bounds, so the release names the same
// rectangle even if the window has moved since.
std::map<HDC, Rect> g_drawing;

// Tells the server that a DC may draw within `bounds` (screen coordinates), before its clip is
// read: a window that comes over them meanwhile is repainted once the DC is released.
void DrawingBegins(const Rect& bounds)
{
    if (auto c = ExistingConn()) c->Send(DrawingRequest{bounds, false});
}

// A DC on window w, limited to `region` (screen coordinates), announced with `bounds`.
HDC WindowDC(const RECT& wr, const std::vector<Rect>& region, const Rect& bounds)
{
    Surface s;
    if (!ScreenSurface(&s)) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        // The caller has already announced these bounds, so each failing path here must send the
        // matching release: there is no DC that could do it later.
        if (auto c = ExistingConn()) c->Send(DrawingRequest{bounds, true});
        return nullptr;
    }
    // The origin places window coordinates on the full-screen surface: for a window at 30,40 the
    // DC's point 0,0 is the screen's 30,40.
    HDC dc = plat::CreateSurfaceDC(s, POINT{wr.left, wr.top}, ToClip(region));
    if (!dc) {
        if (auto c = ExistingConn()) c->Send(DrawingRequest{bounds, true});
        return nullptr;
    }
    std::lock_guard<std::mutex> lk(g_drawing_mu);
    g_drawing[dc] = bounds;
    return dc;
}

// The DC is done with: the server shows what it may have drawn.
void DrawingDone(HDC dc)
{
    Rect bounds;
    {
        std::lock_guard<std::mutex> lk(g_drawing_mu);
        auto it = g_drawing.find(dc);
        // A DC that is not in the map, such as one already released, sends nothing. The message
        // goes out after the mutex is free.
        if (it == g_drawing.end()) return;
        bounds = it->second;
        g_drawing.erase(it);
    }
    if (auto c = ExistingConn()) c->Send(DrawingRequest{bounds, true});
}

Rect ScreenRect()
{
    auto c = Conn();
    if (!c) return Rect{};
    return Rect{0, 0, int32_t(c->fb().width), int32_t(c->fb().height)};
}

}  // namespace

}  // namespace plat::user

using namespace plat::user;
using namespace plat::wire;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    if (!hwnd) {
        // LocalWindows returns a copy made under the lock, so the nested calls can take the lock
        // again. The given rectangle is ignored and each window is invalidated whole.
        for (auto& w : LocalWindows()) InvalidateRect(w->hwnd, nullptr, erase);
        return TRUE;
    }
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Rect r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (rect) r = Rect{rect->left, rect->top, rect->right, rect->bottom};
    AddUpdate(*w, {r}, erase != 0);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lk(Lock());
    if (!rect) {
        w->update.clear();
        // Only validating the whole window withdraws a pending erase; subtracting a part leaves
        // the flag alone.
        w->erase = false;
    } else {
        w->update = Subtract(w->update, Rect{rect->left, rect->top, rect->right, rect->bottom});
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    auto w = FindLocal(hwnd);
    if (!w) return FALSE;
    std::lock_guard<std::mutex> lk(Lock());
    // The bounding box may cover parts that are not due. The region itself stays as it is.
    Rect b = Bounds(w->update);
    if (rect) *rect = RECT{b.left, b.top, b.right, b.bottom};
    return w->update.empty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool due;
    {
        std::lock_guard<std::mutex> lk(Lock());
        // Decided under the lock but sent after it: a WM_PAINT handler that calls BeginPaint takes
        // the same non-recursive mutex.
        due = w->visible && !w->update.empty();
    }
    if (due) SendLocal(w, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    auto w = FindLocal(hwnd);
    if (!w || !paint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::vector<Rect> update;
    bool erase;
    RECT wr;
    {
        std::lock_guard<std::mutex> lk(Lock());
        // Region, erase flag and position are taken in one locked step. What is invalidated from
        // here on gathers in a fresh region for the next paint.
        update.swap(w->update);  // BeginPaint validates
        erase = w->erase;
        w->erase = false;
        wr = w->rect;
    }
    *paint = PAINTSTRUCT{};
    Rect b = Bounds(update);
    paint->rcPaint = RECT{b.left, b.top, b.right, b.bottom};
    // The paint DC is clipped to the update region within the visible region.
    std::vector<Rect> screen_update = update;
    // From client to screen coordinates: an update of 0,0 to 50,20 in a window at 100,200 becomes
    // 100,200 to 150,220.
    Offset(&screen_update, wr.left, wr.top);
    const Rect bounds = Intersect(Bounds(screen_update), ScreenRect());
    // Must stay ahead of VisibleRegion, or a window could come over after the clip is read without
    // the server knowing of this DC.
    DrawingBegins(bounds);
    std::vector<Rect> clip = Intersect(VisibleRegion(hwnd), screen_update);
    paint->hdc = WindowDC(wr, clip, bounds);
    if (!paint->hdc) return nullptr;
    paint->fErase = TRUE;
    // A nonzero answer means the background is done, so fErase becomes FALSE. The DC must exist by
    // now because it travels in wParam.
    if (erase) paint->fErase = SendLocal(w, WM_ERASEBKGND, WPARAM(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return FALSE;
    // Before DeleteDC, because the handle is the key into g_drawing and its value may be used
    // again once the DC is deleted.
    DrawingDone(paint->hdc);
    DeleteDC(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    if (!hwnd || hwnd == GetDesktopWindow()) {
        auto c = Conn();
        if (!c) {
            SetLastError(ERROR_SERVICE_NOT_ACTIVE);
            return nullptr;
        }
        const Rect screen{0, 0, int32_t(c->fb().width), int32_t(c->fb().height)};
        DrawingBegins(screen);
        // The clip is the full framebuffer and no visible region is asked for, so this DC can draw
        // over windows.
        return WindowDC(RECT{0, 0, 0, 0}, {screen}, screen);
    }
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    RECT wr;
    {
        std::lock_guard<std::mutex> lk(Lock());
        wr = w->rect;
    }
    const Rect bounds = Intersect(Rect{wr.left, wr.top, wr.right, wr.bottom}, ScreenRect());
    DrawingBegins(bounds);
    // Unlike BeginPaint, this clips to the whole visible region and leaves the update region
    // pending.
    return WindowDC(wr, VisibleRegion(hwnd), bounds);
}

// Windows have no frame here: the client area is the whole window, so both DCs are the same.
HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND hwnd, HDC dc)
{
    // Handles other than surface DCs are left alone. hwnd is not looked at, so a DC can be
    // released after its window is gone.
    if (!dc || !plat::IsSurfaceDC(dc)) return 0;
    DrawingDone(dc);
    DeleteDC(dc);
    return 1;
}

// ---- rectangles ----

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src)
{
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

// Null and inverted rectangles count as empty too.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }

BOOL PtInRect(const RECT* rect, POINT p)
{
    // Left and top edges are inside, right and bottom outside: 0 to 10 contains 9 but not 10.
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect) return FALSE;
    // Each edge moves outward, so 10 to 20 with dx 3 becomes 7 to 23. Negative amounts shrink and
    // can invert the rectangle.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b) return FALSE;
    // Built in a local, so dst may be a or b. Without overlap it comes out inverted: 0 to 10 with
    // 20 to 30 gives left 20, right 10, which is then stored as zeros.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b) return FALSE;
    // Empty rectangles do not count, or an all-zero one would stretch the union to the origin.
    if (IsRectEmpty(a)) {
        *dst = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
