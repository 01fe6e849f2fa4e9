/*
 * Draws text, shapes, gradients and images for the skin. The text and shape helpers select their
 * objects into the device context and put the old ones back before they return. Images are either
 * copied by the platform or blended through the bitmaps' pixel and alpha rows; QorDrawImage
 * chooses between these by its mode and by what the bitmaps offer. Work on the rows is first cut
 * to both bitmaps, since the row pointers have no bounds of their own.
 */
#include "QorDraw.h"

#include <strsafe.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A failed platform call: 0x80070000 with the low 16 bits of the last error, or the raw code when
// it is not positive; E_FAIL when no error was recorded, so a failure never reads as success.
HRESULT LastErrorResult()
{
    DWORD e = GetLastError();
    if (e == 0) return E_FAIL;
    if ((LONG)e < 0) return (HRESULT)e;
    // Error 5, for example, becomes 0x80070005.
    return (HRESULT)(0x80070000u | (e & 0xFFFF));
}

int TextLength(LPCWSTR s)
{
    int n = 0;
    while (s[n]) ++n;
    return n;
}

// The text that does not fit `width` shortened: the longest start of it, at most length - 4
// characters, that fits together with a trailing "...", else "..." alone. `fit` is how many
// characters of the text fit the width by themselves, which bounds the start. The start is found
// by halving, so that a long text is measured a few times over its fitting part only. *shown is
// allocated with new[].
HRESULT ShortenText(HDC dc, LPCWSTR text, int length, int width, int fit, WCHAR** shown)
{
    // A text of 10 characters of which 8 fit gives at most 6 to keep. The 4 extra places in the
    // buffer hold the three dots and the terminator.
    const int most = std::max(0, std::min(length - 4, fit));
    WCHAR* buffer = new (std::nothrow) WCHAR[size_t(most) + 4];
    if (!buffer) return E_OUTOFMEMORY;
    auto fits = [&](int keep, bool* ok) {
        // The start is copied anew for each trial, because the dots of a shorter trial have
        // overwritten characters that a longer one needs.
        memcpy(buffer, text, sizeof(WCHAR) * size_t(keep));
        buffer[keep] = buffer[keep + 1] = buffer[keep + 2] = u'.';
        SIZE size{};
        *ok = GetTextExtentExPointW(dc, buffer, keep + 3, 0, nullptr, nullptr, &size) != FALSE;
        return *ok && size.cx <= width;
    };
    // The widths grow with the start's length: the answer is the last start that fits.
    int lo = 0, hi = most;
    while (lo < hi) {
        // Rounds up so that the loop ends: with lo = 3 and hi = 4 the trial is 4, whereas rounding
        // down would try 3 again and again once it fits.
        const int mid = lo + (hi - lo + 1) / 2;
        bool ok = true;
        if (fits(mid, &ok)) {
            lo = mid;
        } else if (!ok) {
            delete[] buffer;
            return LastErrorResult();
        } else {
            hi = mid - 1;
        }
    }
    // The buffer holds the last trial, which may have been too wide, or nothing at all when `most`
    // is 0, so the answer is written out once more.
    memcpy(buffer, text, sizeof(WCHAR) * size_t(lo));
    buffer[lo] = buffer[lo + 1] = buffer[lo + 2] = u'.';
    buffer[lo + 3] = 0;
    *shown = buffer;
    return S_OK;
}

}  // namespace

bool QorRectsIntersect(const RECT& a, const RECT& b)
{
    // The comparisons are strict, so rectangles that merely share an edge do not intersect: a
    // right edge of 10 against a left edge of 10 gives false. An empty rectangle strictly inside
    // another one still counts as intersecting.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

HRESULT QorFillRect(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    if (!brush) return E_OUTOFMEMORY;
    FillRect(dc, &rect, brush);
    // FillRect does not take the brush over, so it is deleted here.
    DeleteObject(brush);
    return S_OK;
}

HRESULT QorDrawText(HDC dc, LPCWSTR text, RECT* rect, UINT format, HFONT font, COLORREF color, int bkMode)
{
    // Inverted rectangles are refused, while an empty one is accepted.
    if (!dc || !text || !rect || rect->right < rect->left || rect->bottom < rect->top) return E_INVALIDARG;
    // Without a font the one already selected in the device context is used.
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    // QOR_COLORKEY as the colour means that the text colour of the device context is kept, so
    // there is nothing to restore later.
    bool setColor = color != QOR_COLORKEY;
    COLORREF oldColor = setColor ? SetTextColor(dc, color) : 0;
    int oldMode = SetBkMode(dc, bkMode == OPAQUE ? OPAQUE : TRANSPARENT);
    HRESULT hr = S_OK;
    if (!(format & QOR_DT_SHORTEN)) {
        DrawTextW(dc, text, -1, rect, format);
    } else {
        // The shortening flag is handled here and taken out before the format reaches DrawTextW.
        const UINT plain = format & ~(UINT)QOR_DT_SHORTEN;
        const int length = TextLength(text);
        const int width = rect->right - rect->left;
        SIZE size{};
        int fit = 0;
        // One measurement tells whether the text fits and how much of it could.
        if (!GetTextExtentExPointW(dc, text, length, width, &fit, nullptr, &size)) {
            hr = LastErrorResult();
        } else if (size.cx <= width) {
            DrawTextW(dc, text, -1, rect, plain);
        } else {
            WCHAR* shown = nullptr;
            hr = ShortenText(dc, text, length, width, fit, &shown);
            if (SUCCEEDED(hr)) DrawTextW(dc, shown, -1, rect, plain);
            // After a failure `shown` is still null, which delete[] accepts; ShortenText has then
            // released its own buffer.
            delete[] shown;
        }
    }
    // Reached on failures of measuring and shortening too, so the device context goes back as it
    // came.
    if (oldFont) SelectObject(dc, oldFont);
    if (setColor) SetTextColor(dc, oldColor);
    if (oldMode) SetBkMode(dc, oldMode);
    return hr;
}

HRESULT QorDrawShadowText(HDC dc, LPCWSTR text, RECT* rect, UINT format, HFONT font, COLORREF color, COLORREF shadow,
                          int bkMode)
{
    if (!rect) return E_INVALIDARG;
    // The shadow is drawn first, one pixel right and down, so that the text itself lies over it.
    // The caller's rectangle is moved in place, which is why it must be writable.
    rect->left += 1;
    rect->top += 1;
    rect->right += 1;
    rect->bottom += 1;
    HRESULT hr = QorDrawText(dc, text, rect, format, font, shadow, bkMode);
    // The caller's rectangle goes back on every path.
    rect->left -= 1;
    rect->top -= 1;
    rect->right -= 1;
    rect->bottom -= 1;
    if (FAILED(hr)) return hr;
    return QorDrawText(dc, text, rect, format, font, color, bkMode);
}

HRESULT QorRoundRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF pen, int cornerWidth, int cornerHeight)
{
    if (!dc) return E_INVALIDARG;
    // QOR_NOCOLOR selects a stock object that draws nothing. Stock objects are not ours to delete,
    // hence the same test at each DeleteObject below.
    HGDIOBJ penObj = pen == QOR_NOCOLOR ? GetStockObject(NULL_PEN) : QorCreatePen(pen, PS_SOLID, 1);
    HGDIOBJ brushObj = fill == QOR_NOCOLOR ? GetStockObject(NULL_BRUSH) : CreateSolidBrush(fill);
    // Either object may have been made while the other failed, so the one that exists is released.
    if (!penObj || !brushObj) {
        if (penObj && pen != QOR_NOCOLOR) DeleteObject(penObj);
        if (brushObj && fill != QOR_NOCOLOR) DeleteObject(brushObj);
        return E_OUTOFMEMORY;
    }
    HGDIOBJ oldPen = SelectObject(dc, penObj);
    HGDIOBJ oldBrush = SelectObject(dc, brushObj);
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, cornerWidth, cornerHeight);
    // The old objects are selected again before the deletion, because a pen or brush must not be
    // deleted while it is selected in a device context.
    if (oldBrush) SelectObject(dc, oldBrush);
    if (oldPen) SelectObject(dc, oldPen);
    if (pen != QOR_NOCOLOR) DeleteObject(penObj);
    if (fill != QOR_NOCOLOR) DeleteObject(brushObj);
    // Success is 1 here, not S_OK, so callers have to test with SUCCEEDED.
    return 1;
}

HRESULT QorDrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int width)
{
    if (!dc) return E_INVALIDARG;
    HPEN pen = QorCreatePen(color, PS_SOLID, width);
    if (!pen) return S_OK;
    HGDIOBJ old = SelectObject(dc, pen);
    POINT pts[2] = {{x1, y1}, {x2, y2}};
    Polyline(dc, pts, 2);
    if (old) SelectObject(dc, old);
    DeleteObject(pen);
    return S_OK;
}

HFONT QorCreateFont(int height, int weight, BOOL clearType, LPCWSTR face, int angle, int width, BOOL italic)
{
    if (height < 0 || weight < 0 || !face) return nullptr;
    LOGFONTW lf{};
    // A positive height asks for the height of the character cell, not of the characters alone; 0
    // takes the default size.
    lf.lfHeight = height;
    lf.lfWidth = width;
    // `angle` is in degrees and the platform wants tenths: 90 becomes 900. Both angles are set
    // alike so that the characters turn with their line.
    lf.lfEscapement = angle * 10;
    lf.lfOrientation = angle * 10;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = 0;
    lf.lfStrikeOut = 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = clearType ? CLEARTYPE_QUALITY : 0;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // A face name longer than LF_FACESIZE - 1 characters is cut, and the terminator is kept.
    StringCchCopyW(lf.lfFaceName, LF_FACESIZE, face);
    return CreateFontIndirectW(&lf);
}

HPEN QorCreatePen(COLORREF color, int style, int width)
{
    if (width < 0) return nullptr;
    return CreatePen(style, width, color);
}

// ---- Gradients --------------------------------------------------------------------------------------

namespace {

bool HasDC(const CQorBitmap* b) { return b && b->m_hDC; }

HRESULT PlatformGradient(CQorBitmap* dst, const RECT& r, COLORREF a, COLORREF b, ULONG mode)
{
    // The vertices take 16-bit colour channels, so a value moves into the high byte: 175 becomes
    // 0xAF00. The first vertex is the upper left corner, the second the lower right.
    TRIVERTEX v[2] = {
        {r.left, r.top, (COLOR16)(GetRValue(a) << 8), (COLOR16)(GetGValue(a) << 8), (COLOR16)(GetBValue(a) << 8), 0},
        {r.right, r.bottom, (COLOR16)(GetRValue(b) << 8), (COLOR16)(GetGValue(b) << 8), (COLOR16)(GetBValue(b) << 8),
         0},
    };
    GRADIENT_RECT gr{0, 1};
    if (!GradientFill(dst->m_hDC, v, 2, &gr, 1, mode)) return LastErrorResult();
    return S_OK;
}

// The pixel of step i of n, weighted between `first` and `second`.
void GradientPixel(const CQorBitmap* dst, BYTE* p, COLORREF first, COLORREF second, int i, int n)
{
    // f is the weight of `second`: step 0 has 255, and with n = 4 the steps get 255, 191, 127 and
    // 63, so `first` is approached but not fully reached.
    int f = (int)((1.0f - (float)i / (float)n) * 255.0f);
    int g = 255 - f;
    if (dst->Depth() == 16) {
        // A weighted sum takes up to 16 bits, which leaves red's five bits already in place; green
        // and blue are shifted into theirs. White gives 255 * 255 = 0xFE01, from which the
        // channels come out as 31, 63 and 31.
        int red = (f * GetRValue(second) + g * GetRValue(first)) & 0xF800;
        int green = ((f * GetGValue(second) + g * GetGValue(first)) >> 10) << 5;
        int blue = ((f * GetBValue(second) + g * GetBValue(first)) >> 11) & 0x1F;
        WORD w = (WORD)(red | green | blue);
        memcpy(p, &w, 2);
        return;
    }
    // The shift by 8 divides by 256 although the weights add up to 255, so a full 255 comes out as
    // 254.
    p[0] = (BYTE)((f * GetBValue(second) + g * GetBValue(first)) >> 8);
    p[1] = (BYTE)((f * GetGValue(second) + g * GetGValue(first)) >> 8);
    p[2] = (BYTE)((f * GetRValue(second) + g * GetRValue(first)) >> 8);
    if (dst->Depth() == 32) p[3] = 0;
}

HRESULT OwnGradient(CQorBitmap* dst, const RECT& r, COLORREF first, COLORREF second, bool vertical)
{
    int depth = dst->Depth();
    if (!dst->Bits() || (depth != 16 && depth != 24 && depth != 32)) return E_INVALIDARG;
    // The part of r inside the bitmap.
    const RECT bounds{0, 0, dst->Width(), dst->Height()};
    RECT c;
    if (!IntersectRect(&c, &r, &bounds)) return S_OK;
    int bytes = depth / 8;
    if (vertical) {
        // Steps are counted over the whole rectangle rather than its visible part, so a gradient
        // that is cut off keeps its colours.
        int n = r.bottom - r.top;
        for (int y = c.top; y < c.bottom; ++y) {
            int step = (r.bottom - 1) - y;  // step 0 is the bottom row
            GradientPixel(dst, dst->Row(y) + (size_t)c.left * bytes, first, second, step, n);
        }
        // Doubling copies of the computed column to the right.
        int total = c.right - c.left;
        // A width of 10 takes copies of 1, 2, 4 and 2 columns. A copy is no wider than what is
        // already done, so source and target do not overlap.
        for (int done = 1; done < total;) {
            int w = done < total - done ? done : total - done;
            if (!BitBlt(dst->m_hDC, c.left + done, c.top, w, c.bottom - c.top, dst->m_hDC, c.left, c.top, SRCCOPY))
                return LastErrorResult();
            done += w;
        }
    } else {
        int n = r.right - r.left;
        BYTE* row = dst->Row(c.top);
        for (int x = c.left; x < c.right; ++x)
            GradientPixel(dst, row + (size_t)x * bytes, first, second, x - r.left, n);
        int total = c.bottom - c.top;
        // Rows are doubled in the same way: 6 rows take copies of 1, 2 and 2.
        for (int done = 1; done < total;) {
            int h = done < total - done ? done : total - done;
            if (!BitBlt(dst->m_hDC, c.left, c.top + done, c.right - c.left, h, dst->m_hDC, c.left, c.top, SRCCOPY))
                return LastErrorResult();
            done += h;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT QorGradientFillV(CQorBitmap* dst, const RECT& rect, COLORREF top, COLORREF bottom, BOOL ownPixels)
{
    if (!HasDC(dst)) return E_INVALIDARG;
    if (!ownPixels) return PlatformGradient(dst, rect, top, bottom, GRADIENT_FILL_RECT_V);
    return OwnGradient(dst, rect, top, bottom, true);
}

HRESULT QorGradientFillH(CQorBitmap* dst, const RECT& rect, COLORREF first, COLORREF second, BOOL ownPixels)
{
    if (!HasDC(dst)) return E_INVALIDARG;
    if (!ownPixels) return PlatformGradient(dst, rect, first, second, GRADIENT_FILL_RECT_H);
    return OwnGradient(dst, rect, first, second, false);
}

// ---- Copies, blends and alpha planes -------------------------------------------------------------

namespace {

// Cuts a rectangle of (w, h) at (x, y) in dst, read from (sx, sy) in src, to both bitmaps.
bool CutToBoth(const CQorBitmap* dst, const CQorBitmap* src, int* x, int* y, int* w, int* h, int* sx, int* sy)
{
    // What is cut off at the left or top of one bitmap moves the start in the other by the same
    // amount: x = -3, w = 10, sx = 0 becomes x = 0, w = 7, sx = 3.
    if (*x < 0) {
        *sx -= *x;
        *w += *x;
        *x = 0;
    }
    if (*y < 0) {
        *sy -= *y;
        *h += *y;
        *y = 0;
    }
    if (*sx < 0) {
        *x -= *sx;
        *w += *sx;
        *sx = 0;
    }
    if (*sy < 0) {
        *y -= *sy;
        *h += *sy;
        *sy = 0;
    }
    // The right and bottom cuts come last because they need the final starting points. The size
    // may turn negative on the way; the result then tells the caller that there is nothing to
    // draw.
    if (*x + *w > dst->Width()) *w = dst->Width() - *x;
    if (*y + *h > dst->Height()) *h = dst->Height() - *y;
    if (*sx + *w > src->Width()) *w = src->Width() - *sx;
    if (*sy + *h > src->Height()) *h = src->Height() - *sy;
    return *w > 0 && *h > 0;
}

HRESULT Copy(CQorBitmap* dst, int x, int y, int w, int h, CQorBitmap* src, int sx, int sy)
{
    if (!BitBlt(dst->m_hDC, x, y, w, h, src->m_hDC, sx, sy, SRCCOPY)) return LastErrorResult();
    return S_OK;
}

}  // namespace

HRESULT QorAlphaBlend(CQorBitmap* dst, int x, int y, int width, int height, CQorBitmap* src, int srcX, int srcY,
                      int alpha)
{
    // Source and target must have the same depth, as pixels are taken over without conversion, and
    // the source must have an alpha plane.
    if (!HasDC(dst) || !HasDC(src) || !dst->Bits() || !src->Bits() || !src->Alpha() || dst->Depth() != src->Depth() ||
        (dst->Depth() != 16 && dst->Depth() != 24))
        return E_INVALIDARG;
    if (!CutToBoth(dst, src, &x, &y, &width, &height, &srcX, &srcY)) return S_OK;
    bool wide = dst->Depth() == 24;
    for (int j = 0; j < height; ++j) {
        BYTE* d = dst->Row(y + j) + (size_t)x * (wide ? 3 : 2);
        const BYTE* s = src->Row(srcY + j) + (size_t)srcX * (wide ? 3 : 2);
        const BYTE* as = src->AlphaRow(srcY + j) + srcX;
        for (int i = 0; i < width; ++i) {
            int a = as[i];
            // `alpha` scales the pixel's own alpha: 200 at an overall 128 gives 200 * 128 / 255 =
            // 100. At 255 the pixel's alpha is used as it is.
            if (alpha <= 254) a = a * alpha / 255;
            // The two ends are handled apart for exactness as well as speed: with weight 0 the
            // formula below would turn a target value of 200 into 255 * 200 >> 8 = 199.
            if (a == 0) continue;
            if (wide) {
                BYTE* dp = d + i * 3;
                const BYTE* sp = s + i * 3;
                if (a == 255) {
                    memcpy(dp, sp, 3);
                    continue;
                }
                for (int k = 0; k < 3; ++k) dp[k] = (BYTE)((a * sp[k] + (255 - a) * dp[k]) >> 8);
            } else {
                WORD sw, dw;
                memcpy(&sw, s + i * 2, 2);
                if (a == 255) {
                    memcpy(d + i * 2, &sw, 2);
                    continue;
                }
                memcpy(&dw, d + i * 2, 2);
                int sr = sw >> 11, sg = (sw >> 5) & 0x3F, sb = sw & 0x1F;
                int dr = dw >> 11, dg = (dw >> 5) & 0x3F, db = dw & 0x1F;
                // The division by 256 is split into two shifts, 3 + 5 for the five-bit channels
                // and 2 + 6 for green. With a = 128, red 31 over 0 gives 3968 >> 3 = 496, then 496
                // >> 5 = 15.
                int r = (((a * sr) >> 3) + (((255 - a) * dr) >> 3)) >> 5;
                int g = (((a * sg) >> 2) + (((255 - a) * dg) >> 2)) >> 6;
                int b = (((a * sb) >> 3) + (((255 - a) * db) >> 3)) >> 5;
                WORD out = (WORD)((r << 11) | (g << 5) | b);
                memcpy(d + i * 2, &out, 2);
            }
        }
    }
    return S_OK;
}

HRESULT QorMergeAlpha(CQorBitmap* dst, int x, int y, int width, int height, CQorBitmap* src, int srcX, int srcY,
                      BOOL keepLarger)
{
    if (!HasDC(dst) || !HasDC(src)) return E_INVALIDARG;
    // A source without alpha has nothing to merge, so the target's alpha stays as it is.
    if (!src->Alpha()) return S_OK;
    // The target gets its plane before the cut, so it has one afterwards even if the rectangles
    // turn out not to overlap.
    if (!dst->Alpha()) {
        HRESULT hr = dst->CreateAlpha(TRUE);
        if (FAILED(hr)) return hr;
    }
    if (!CutToBoth(dst, src, &x, &y, &width, &height, &srcX, &srcY)) return S_OK;
    for (int j = 0; j < height; ++j) {
        BYTE* d = dst->AlphaRow(y + j) + x;
        const BYTE* s = src->AlphaRow(srcY + j) + srcX;
        // With keepLarger, 200 over 80 and 80 over 200 both give 200; otherwise the source's value
        // replaces the target's.
        for (int i = 0; i < width; ++i) d[i] = (keepLarger && d[i] > s[i]) ? d[i] : s[i];
    }
    return S_OK;
}

HRESULT QorMergeAlphaRect(CQorBitmap* dst, int left, int top, int right, int bottom, CQorBitmap* src, int srcX,
                          int srcY, BOOL keepLarger)
{
    return QorMergeAlpha(dst, left, top, right - left, bottom - top, src, srcX, srcY, keepLarger);
}

HRESULT QorDrawImage(CQorBitmap* dst, int x, int y, int width, int height, CQorBitmap* src, int srcX, int srcY,
                     int mode, int alpha)
{
    if (!HasDC(dst) || !HasDC(src)) return E_INVALIDARG;
    // Blending needs the source's alpha and the pixels of both bitmaps. Without them the image is
    // copied as opaque and `alpha` has no effect.
    bool pixels = src->Alpha() && dst->Bits() && src->Bits();
    if (pixels) {
        // Mode 0 copies colours alone, 2 copies colours and alpha, and 3 blends and keeps the
        // larger alpha, so that an image laid over another does not make it more transparent.
        // Other values blend and leave the target's alpha untouched.
        switch (mode) {
        case 0: return Copy(dst, x, y, width, height, src, srcX, srcY);
        case 2: {
            HRESULT hr = Copy(dst, x, y, width, height, src, srcX, srcY);
            if (FAILED(hr)) return hr;
            return QorMergeAlpha(dst, x, y, width, height, src, srcX, srcY, FALSE);
        }
        case 3: {
            HRESULT hr = QorAlphaBlend(dst, x, y, width, height, src, srcX, srcY, alpha);
            if (FAILED(hr)) return hr;
            return QorMergeAlpha(dst, x, y, width, height, src, srcX, srcY, TRUE);
        }
        default: return QorAlphaBlend(dst, x, y, width, height, src, srcX, srcY, alpha);
        }
    }
    HRESULT hr = Copy(dst, x, y, width, height, src, srcX, srcY);
    if (FAILED(hr)) return hr;
    // Merging alpha does not depend on the pixel check above, so modes 2 and 3 still carry the
    // alpha over after a plain copy.
    if (src->Alpha() && (mode == 2 || mode == 3))
        return QorMergeAlpha(dst, x, y, width, height, src, srcX, srcY, mode == 3);
    return S_OK;
}

HRESULT QorDrawImageRect(CQorBitmap* dst, int left, int top, int right, int bottom, CQorBitmap* src, int srcX, int srcY,
                         int mode, int alpha)
{
    return QorDrawImage(dst, left, top, right - left, bottom - top, src, srcX, srcY, mode, alpha);
}

HRESULT QorTileImage(CQorBitmap* dst, const RECT& rect, CQorBitmap* src, BOOL absolute)
{
    if (!HasDC(dst) || !HasDC(src)) return E_INVALIDARG;
    int sw = src->Width(), sh = src->Height();
    if (sw <= 0 || sh <= 0) return E_INVALIDARG;
    for (int y = rect.top; y < rect.bottom;) {
        // The pattern is anchored at coordinate 0 and not at the rectangle's edge, so areas tiled
        // separately join without a seam. The second modulo handles negative positions: -3 with a
        // height of 8 gives 5.
        int sy = ((y % sh) + sh) % sh;
        // The first and last tiles may be partial: from 5 to 20 with a height of 8, the strips are
        // 3, 8 and 4 high.
        int th = sh - sy < rect.bottom - y ? sh - sy : rect.bottom - y;
        for (int x = rect.left; x < rect.right;) {
            int sx = ((x % sw) + sw) % sw;
            int tw = sw - sx < rect.right - x ? sw - sx : rect.right - x;
            // Without `absolute` the output starts at (0, 0) of the target, as for a buffer that
            // holds just this rectangle, while the pattern still follows the rectangle's own
            // position.
            int dx = absolute ? x : x - rect.left, dy = absolute ? y : y - rect.top;
            HRESULT hr = Copy(dst, dx, dy, tw, th, src, sx, sy);
            if (FAILED(hr)) return hr;
            if (src->Alpha()) QorMergeAlpha(dst, dx, dy, tw, th, src, sx, sy, FALSE);
            x += tw;
        }
        y += th;
    }
    return S_OK;
}
