// Lines and shapes: Polyline, MoveToEx/LineTo, Rectangle, RoundRect, Ellipse.
//
// A one-pixel line covers the pixels of its Bresenham path from the start point up to, but not
// including, its end point. A wider pen stamps a disc of its width, centred on each path pixel,
// end point included. Rectangle and RoundRect fill their interior with the brush and draw the
// outline with a one-pixel pen inside the box (right and bottom exclusive); without a pen the
// filled figure is one pixel smaller at the right and the bottom.
#include <cmath>

#include "gdi_internal.h"

using namespace plat::gdi;
using plat::Surface;

namespace {

bool DCTarget(HDC hdc, DC** out, Target* t)
{
    DC* dc = LookupDC(hdc);
    if (!dc) {
        SetError(ERROR_INVALID_HANDLE);
        return false;
    }
    *out = dc;
    return GetTarget(dc, t);
}

void StampDisc(const Target& t, const RECT& box, int cx, int cy, int width, COLORREF c)
{
    if (width <= 1) {
        PutPixel(t, cx, cy, c);
        return;
    }
    // Pixels whose centres lie within the disc of diameter `width` around the pixel centre;
    // only those inside the clip box are visited.
    int lo = -(width - 1) / 2, hi = width / 2;
    double r = width / 2.0;
    double off = (width % 2 == 0) ? -0.5 : 0.0;
    int ylo = std::max(lo, (int)box.top - cy), yhi = std::min(hi, (int)box.bottom - 1 - cy);
    int xlo = std::max(lo, (int)box.left - cx), xhi = std::min(hi, (int)box.right - 1 - cx);
    for (int dy = ylo; dy <= yhi; ++dy)
        for (int dx = xlo; dx <= xhi; ++dx) {
            double fx = dx + off, fy = dy + off;
            if (fx * fx + fy * fy <= r * r) PutPixel(t, cx + dx, cy + dy, c);
        }
}

void DrawSegment(const Target& t, int x0, int y0, int x1, int y1, const Pen* pen)
{
    // 64-bit error terms: the distance between two coordinates may not fit an int.
    int64_t dx = std::abs((int64_t)x1 - x0), sx = x0 < x1 ? 1 : -1;
    int64_t dy = -std::abs((int64_t)y1 - y0), sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    bool wide = pen->width > 1;
    const RECT box = t.box();
    // The path and its pen stay within the segment's bounding box grown by the pen: a segment
    // that cannot reach the clip box draws nothing and is not walked.
    const int64_t grow = pen->width / 2 + 1;
    if ((int64_t)std::max(x0, x1) + grow < box.left || (int64_t)std::min(x0, x1) - grow >= box.right ||
        (int64_t)std::max(y0, y1) + grow < box.top || (int64_t)std::min(y0, y1) - grow >= box.bottom)
        return;
    int x = x0, y = y0;
    for (;;) {
        bool end = x == x1 && y == y1;
        if (end && !wide) break;
        StampDisc(t, box, x, y, pen->width, pen->color);
        if (end) break;
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Horizontal span [*x0, *x1] (inclusive) of a rounded box at row y, or false.
bool RoundSpan(int l, int t, int r, int b, double rx, double ry, int y, int* x0, int* x1)
{
    if (y < t || y >= b) return false;
    double yc = y + 0.5, dy = 0;
    if (ry > 0 && yc < t + ry)
        dy = (t + ry) - yc;
    else if (ry > 0 && yc > b - ry)
        dy = yc - (b - ry);
    double dx = rx;
    if (dy > 0) {
        double q = 1.0 - (dy / ry) * (dy / ry);
        if (q < 0) return false;
        dx = rx * std::sqrt(q);
    }
    *x0 = (int)std::ceil(l + rx - dx - 0.5);
    *x1 = (int)std::floor(r - rx + dx - 0.5);
    return *x0 <= *x1;
}

BOOL DrawBox(HDC hdc, int left, int top, int right, int bottom, int cw, int ch)
{
    DC* dc = nullptr;
    Target t;
    if (!DCTarget(hdc, &dc, &t)) return dc ? TRUE : FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    bool pen = dc->pen && dc->pen->style != PS_NULL;
    bool brush = dc->brush && dc->brush->style != BS_NULL;
    int l = left + t.origin.x, tp = top + t.origin.y, r = right + t.origin.x, b = bottom + t.origin.y;
    if (!pen) {
        --r;
        --b;
    }
    if (r <= l || b <= tp) return TRUE;
    cw = std::min(std::max(cw, 0), r - l);
    ch = std::min(std::max(ch, 0), b - tp);
    double rx = cw / 2.0, ry = ch / 2.0;
    int pw = pen ? std::max(1, dc->pen->width) : 0;
    // Only rows and columns inside the clip box can change; the figure's outline is still
    // found from its whole geometry, so a huge box costs no more than the visible part.
    const RECT box = t.box();
    for (int y = std::max(tp, (int)box.top); y < std::min(b, (int)box.bottom); ++y) {
        int x0, x1;
        if (!RoundSpan(l, tp, r, b, rx, ry, y, &x0, &x1)) continue;
        for (int x = std::max(x0, (int)box.left); x <= std::min(x1, (int)box.right - 1); ++x) {
            bool edge = false;
            if (pen) {
                // Within pw pixels of the figure's boundary.
                for (int k = 1; k <= pw && !edge; ++k) {
                    int ax0, ax1, bx0, bx1;
                    bool above = RoundSpan(l, tp, r, b, rx, ry, y - k, &ax0, &ax1) && x >= ax0 && x <= ax1;
                    bool below = RoundSpan(l, tp, r, b, rx, ry, y + k, &bx0, &bx1) && x >= bx0 && x <= bx1;
                    edge = !above || !below || x - x0 < k || x1 - x < k;
                }
            }
            if (edge)
                PutPixel(t, x, y, dc->pen->color);
            else if (brush)
                PutPixel(t, x, y, dc->brush->color);
        }
    }
    return TRUE;
}

}  // namespace

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt)
{
    if (!apt || cpt < 2) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DC* dc = nullptr;
    Target t;
    if (!DCTarget(hdc, &dc, &t)) return dc ? TRUE : FALSE;
    if (!dc->pen || dc->pen->style == PS_NULL) return TRUE;
    for (int i = 0; i + 1 < cpt; ++i)
        DrawSegment(t, apt[i].x + t.origin.x, apt[i].y + t.origin.y, apt[i + 1].x + t.origin.x,
                    apt[i + 1].y + t.origin.y, dc->pen);
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    DC* dc = LookupDC(hdc);
    if (!dc) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lppt) *lppt = dc->pos;
    dc->pos = POINT{x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y)
{
    DC* dc = LookupDC(hdc);
    if (!dc) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    POINT pts[2] = {dc->pos, POINT{x, y}};
    dc->pos = pts[1];
    return Polyline(hdc, pts, 2);
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    return DrawBox(hdc, left, top, right, bottom, 0, 0);
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    return DrawBox(hdc, left, top, right, bottom, width, height);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    // A rounded box whose corners are as large as the box itself.
    return DrawBox(hdc, left, top, right, bottom, std::abs(right - left), std::abs(bottom - top));
}
