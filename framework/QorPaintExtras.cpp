/*
 * Adds outlines, tints and gradients to bitmaps by mixing GDI calls with direct pixel access. The
 * rounded gradients first let GDI draw the shape filled with a marker colour; ReplaceMarker then
 * gives the marker pixels a colour per row, so the gradient follows the corners without computing
 * them. Read, Write and Mix do the pixel work and rely on PixelDepth having been checked by the
 * public function.
 */
#include "QorPaintExtras.h"

#include <cstring>

#include "QorDraw.h"

namespace {

// Read and Write handle just these depths and need the pixel memory, so every function that
// touches pixels asks this first.
bool PixelDepth(const CQorBitmap* b)
{
    return b && b->m_hDC && b->Bits() && (b->Depth() == 16 || b->Depth() == 24 || b->Depth() == 32);
}

// Reads and writes one pixel at p as a COLORREF; 16-bit pixels are widened and narrowed by shifts.
COLORREF Read(const BYTE* p, int depth)
{
    if (depth == 16) {
        WORD w;
        std::memcpy(&w, p, 2);
        // The low bits come back as zero: white stored in 16 bits reads as 248, 252, 248.
        return RGB((w >> 11) << 3, ((w >> 5) & 0x3F) << 2, (w & 0x1F) << 3);
    }
    return RGB(p[2], p[1], p[0]);
}

void Write(BYTE* p, int depth, COLORREF c)
{
    if (depth == 16) {
        WORD w = (WORD)(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
        std::memcpy(p, &w, 2);
        return;
    }
    // Bytes lie in the order blue, green, red. At 32 bits the fourth byte is left as it was.
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

// a and b mixed with b's weight w of 255.
COLORREF Mix(COLORREF a, COLORREF b, int w)
{
    // w must lie within 0 to 255: 0 gives exactly a and 255 exactly b, with fractions cut off
    // between them.
    auto ch = [w](int x, int y) { return (x * (255 - w) + y * w) / 255; };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

// Row i of n counted from the bottom: the bottom row carries `bottom`.
COLORREF RowColor(COLORREF top, COLORREF bottom, int i, int n)
{
    // Row 0 gets weight 255, pure `bottom`, but the top row never reaches pure `top`: with n 4,
    // row 3 still has weight 63.
    const int w = n > 0 ? (int)((1.0 - (double)i / n) * 255.0) : 255;
    return Mix(top, bottom, w);
}

// The part of r inside the bitmap (empty when none is).
RECT Clip(const CQorBitmap* b, const RECT& r)
{
    const RECT bounds{0, 0, b->Width(), b->Height()};
    RECT c;
    // Without an overlap IntersectRect sets c to all zeros, so the callers' loops do not run.
    IntersectRect(&c, &r, &bounds);
    return c;
}

// The marker pixels of the rectangle (cut to the bitmap) take rowColor(y).
template <typename F>
void ReplaceMarker(CQorBitmap* b, const RECT& r, F rowColor)
{
    const RECT c = Clip(b, r);
    const int depth = b->Depth(), bytes = depth / 8;
    // The marker as the bitmap stores it, read back the same way.
    BYTE probe[4] = {0, 0, 0, 0};
    // Narrowing to 16 bits can change the marker, so pixels are compared with its stored form. A
    // pixel inside the rectangle that had this colour beforehand is replaced too.
    Write(probe, depth, QOR_GRADIENT_MARKER);
    const COLORREF marker = Read(probe, depth);
    for (int y = c.top; y < c.bottom; ++y) {
        const COLORREF colour = rowColor(y);
        BYTE* p = b->Row(y) + (size_t)c.left * bytes;
        for (int x = c.left; x < c.right; ++x, p += bytes)
            if (Read(p, depth) == marker) Write(p, depth, colour);
    }
}

}  // namespace

// Turns the last error into a failing HRESULT: 8 becomes 0x80070008, and a value with the top bit
// set passes unchanged. Zero becomes E_FAIL, so a failure without an error code is not taken for
// success.
HRESULT QorLastErrorResult()
{
    const DWORD e = GetLastError();
    if (e == 0) return E_FAIL;
    if ((LONG)e > 0) return (HRESULT)(0x80070000u | (e & 0xFFFF));
    return (HRESULT)e;
}

HRESULT QorOutlineRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF line)
{
    if (!dc) return E_INVALIDARG;
    HPEN pen = CreatePen(PS_SOLID, 1, line);
    const bool hollow = fill == QOR_GRADIENT_MARKER;
    HGDIOBJ brush = hollow ? GetStockObject(HOLLOW_BRUSH) : (HGDIOBJ)CreateSolidBrush(fill);
    HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : nullptr;
    HGDIOBJ oldBrush = brush ? SelectObject(dc, brush) : nullptr;
    // Rectangle leaves out the right and bottom coordinates: a rectangle from 0 to 20 has its
    // lines at 0 and 19.
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    // The old objects go back first, because a pen or brush must not be deleted while selected.
    // The stock brush is not ours to delete.
    if (oldBrush) SelectObject(dc, oldBrush);
    if (oldPen) SelectObject(dc, oldPen);
    if (brush && !hollow) DeleteObject(brush);
    if (pen) DeleteObject(pen);
    return S_OK;
}

HRESULT QorTintRect(CQorBitmap* bitmap, const RECT& rect, COLORREF color, int alpha)
{
    if (!PixelDepth(bitmap)) return E_INVALIDARG;
    alpha = alpha > 255 ? 255 : alpha < 0 ? 0 : alpha;
    const RECT c = Clip(bitmap, rect);
    const int depth = bitmap->Depth(), bytes = depth / 8;
    for (int y = c.top; y < c.bottom; ++y) {
        BYTE* p = bitmap->Row(y) + (size_t)c.left * bytes;
        for (int x = c.left; x < c.right; ++x, p += bytes) {
            const COLORREF px = Read(p, depth);
            // Colour-key pixels stay untouched so that a later transparent copy still leaves them
            // out.
            if (px != QOR_COLORKEY) Write(p, depth, Mix(px, color, alpha));
        }
    }
    return S_OK;
}

// Paints the gradient into a strip one pixel wide and w + h high, then copies column i from strip
// row i on, so pixel (i, j) takes row i + j. For 3 by 2 the strip has 5 rows, and the bottom right
// pixel takes row 3.
HRESULT QorDiagonalGradient(CQorBitmap* bitmap, const RECT& rect, COLORREF first, COLORREF second)
{
    if (!PixelDepth(bitmap)) return E_INVALIDARG;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return S_OK;
    CQorBitmap strip;
    HRESULT hr = strip.CreateSized(bitmap->m_hDC, 1, w + h, FALSE, TRUE, FALSE, bitmap->Depth());
    if (FAILED(hr)) return hr;
    const int n = w + h;
    for (int y = 0; y < n; ++y) Write(strip.Row(y), strip.Depth(), RowColor(first, second, n - 1 - y, n));
    for (int i = 0; i < w; ++i)
        if (!BitBlt(bitmap->m_hDC, rect.left + i, rect.top, 1, h, strip.m_hDC, 0, i, SRCCOPY))
            return QorLastErrorResult();
    return S_OK;
}

HRESULT QorRoundRectFade(CQorBitmap* bitmap, const RECT& rect, COLORREF line, int cornerWidth, int cornerHeight,
                         COLORREF top, COLORREF bottom)
{
    if (!PixelDepth(bitmap)) return E_INVALIDARG;
    const HRESULT hr = QorRoundRect(bitmap->m_hDC, rect, QOR_GRADIENT_MARKER, line, cornerWidth, cornerHeight);
    if (FAILED(hr)) return hr;
    const int n = rect.bottom - rect.top;
    // Rows are counted from the bottom, so the lowest row gets exactly `bottom`.
    ReplaceMarker(bitmap, rect, [&](int y) { return RowColor(top, bottom, rect.bottom - 1 - y, n); });
    return S_OK;
}

HRESULT QorRoundRectGradient(CQorBitmap* bitmap, const RECT& rect, COLORREF line, int cornerWidth, int cornerHeight,
                             COLORREF color1, COLORREF color2, COLORREF color3, COLORREF color4)
{
    if (!PixelDepth(bitmap)) return E_INVALIDARG;
    const HRESULT hr = QorRoundRect(bitmap->m_hDC, rect, QOR_GRADIENT_MARKER, line, cornerWidth, cornerHeight);
    if (FAILED(hr)) return hr;
    // An odd height gives the lower half the extra row: 21 splits into 10 and 11.
    const int mid = rect.top + (rect.bottom - rect.top) / 2;
    // The second colour's weight over a half's rows: 0 on its first row, 255 on its last.
    auto weight = [](int row, int rows) { return rows > 1 ? row * 255 / (rows - 1) : 0; };
    ReplaceMarker(bitmap, rect, [&](int y) {
        // In a half of 10 rows, row 5 has weight 141 and row 9 has 255; a half of one row shows
        // its first colour.
        if (y < mid) return Mix(color1, color2, weight(y - rect.top, mid - rect.top));
        return Mix(color3, color4, weight(y - mid, rect.bottom - mid));
    });
    return S_OK;
}

// The caller owns the brush and must delete it.
HBRUSH QorCreateBrush(COLORREF color) { return CreateSolidBrush(color); }

// Replaces the pen tracked in slot 1. The earlier pen is selected back before an owned one is
// deleted, as GDI requires. The new pen is not recorded as owned, so the caller keeps it alive
// while selected and deletes it later. A null pen just restores the earlier one and returns false.
bool QorSelectPen(CQorBitmap* bitmap, HPEN pen)
{
    if (!bitmap || !bitmap->m_hDC) return false;
    QorSelectedObject& slot = bitmap->m_slots[1];
    if (slot.replaced) SelectObject(bitmap->m_hDC, slot.replaced);
    if (slot.owned) DeleteObject(slot.owned);
    slot = QorSelectedObject{};
    if (!pen) return false;
    slot.replaced = SelectObject(bitmap->m_hDC, pen);
    return true;
}
