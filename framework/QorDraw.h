// Drawing helpers: device-context drawing (rectangles, text with "..." shortening, shadowed text,
// rounded rectangles, lines, fonts, pens) and composition of CQorBitmap images (gradients, copies
// with alpha blending, alpha planes, tiling).
#pragma once

#include <windows.h>

#include "QorBitmap.h"

// QorDrawText format flag: shorten the text with a trailing "..." until it fits the width.
#define QOR_DT_SHORTEN 0x8000

// Whether the rectangles overlap (touching edges do not).
bool QorRectsIntersect(const RECT& a, const RECT& b);
HRESULT QorFillRect(HDC dc, const RECT& rect, COLORREF color);
// bkMode is TRANSPARENT or OPAQUE. A colour of QOR_COLORKEY keeps the DC's text colour; a null
// font keeps the DC's font. Font, colour and mode are restored afterwards.
HRESULT QorDrawText(HDC dc, LPCWSTR text, RECT* rect, UINT format, HFONT font, COLORREF color, int bkMode);
// The shadow at (+1, +1), then the text in place; the rectangle is unchanged afterwards.
HRESULT QorDrawShadowText(HDC dc, LPCWSTR text, RECT* rect, UINT format, HFONT font, COLORREF color, COLORREF shadow,
                          int bkMode);
// QOR_NOCOLOR as fill or pen colour: no fill or no outline. 1 when drawn.
HRESULT QorRoundRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF pen, int cornerWidth, int cornerHeight);
HRESULT QorDrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int width);
HFONT QorCreateFont(int height, int weight, BOOL clearType, LPCWSTR face, int angle, int width, BOOL italic);
HPEN QorCreatePen(COLORREF color, int style, int width);
// Deletes the object when there is one and clears the handle; true.
template <typename H>
bool QorDeleteObject(H* handle)
{
    if (*handle) DeleteObject((HGDIOBJ)*handle);
    *handle = nullptr;
    return true;
}

// Gradients over a rectangle of the bitmap. ownPixels 0 draws with GradientFill (first colour at
// the top or left); ownPixels 1 computes the DIB pixels itself (vertical: first at the top;
// horizontal: second at the left).
HRESULT QorGradientFillV(CQorBitmap* dst, const RECT& rect, COLORREF top, COLORREF bottom, BOOL ownPixels);
HRESULT QorGradientFillH(CQorBitmap* dst, const RECT& rect, COLORREF first, COLORREF second, BOOL ownPixels);

// Modes of QorDrawImage: 0 copy; 1 (and any other) alpha blend; 2 copy and take the source's
// alpha; 3 blend and keep the larger alpha.
HRESULT QorDrawImage(CQorBitmap* dst, int x, int y, int width, int height, CQorBitmap* src, int srcX, int srcY,
                     int mode, int alpha);
HRESULT QorDrawImageRect(CQorBitmap* dst, int left, int top, int right, int bottom, CQorBitmap* src, int srcX, int srcY,
                         int mode, int alpha);
HRESULT QorAlphaBlend(CQorBitmap* dst, int x, int y, int width, int height, CQorBitmap* src, int srcX, int srcY,
                      int alpha);
HRESULT QorMergeAlpha(CQorBitmap* dst, int x, int y, int width, int height, CQorBitmap* src, int srcX, int srcY,
                      BOOL keepLarger);
HRESULT QorMergeAlphaRect(CQorBitmap* dst, int left, int top, int right, int bottom, CQorBitmap* src, int srcX,
                          int srcY, BOOL keepLarger);
// Covers the rectangle with copies of the source; `absolute` 0 draws at the rectangle's own
// coordinates (the destination is the rectangle's bitmap), 1 at the rectangle's place.
HRESULT QorTileImage(CQorBitmap* dst, const RECT& rect, CQorBitmap* src, BOOL absolute);
