// Painting extras on top of the drawing helpers: an outline rectangle, a tint, a diagonal
// gradient, rounded rectangles filled with gradients, and pen and brush helpers.
//
// The pixel routines work on the DIB bits of a CQorBitmap of 16 (RGB565), 24 or 32 bits per
// pixel; any other depth, or a bitmap without bits, gives E_INVALIDARG.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

// As a fill colour of QorOutlineRect: no fill. As the fill of the rounded gradients: the pixels
// still to be coloured.
#define QOR_GRADIENT_MARKER ((COLORREF)0xF804F8)

// Rectangle with a one-pixel line and a solid fill (QOR_GRADIENT_MARKER: hollow). 0, or
// E_INVALIDARG without DC.
HRESULT QorOutlineRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF line);
// Blends every pixel of the rectangle (cut to the bitmap) that is not QOR_COLORKEY towards the
// colour; alpha above 255 counts as 255, below 0 as 0. Alpha 255 gives the colour itself.
HRESULT QorTintRect(CQorBitmap* bitmap, const RECT& rect, COLORREF color, int alpha);
// The colour at (x, y) of the rectangle follows x + y: first in the top-left corner, second
// towards the bottom-right one.
HRESULT QorDiagonalGradient(CQorBitmap* bitmap, const RECT& rect, COLORREF first, COLORREF second);
// A rounded rectangle with a one-pixel line whose inside runs from top to bottom colour.
HRESULT QorRoundRectFade(CQorBitmap* bitmap, const RECT& rect, COLORREF line, int cornerWidth, int cornerHeight,
                         COLORREF top, COLORREF bottom);
// The same with two gradients: colour 1 to 2 over the upper half, 3 to 4 over the lower half.
HRESULT QorRoundRectGradient(CQorBitmap* bitmap, const RECT& rect, COLORREF line, int cornerWidth, int cornerHeight,
                             COLORREF color1, COLORREF color2, COLORREF color3, COLORREF color4);
HBRUSH QorCreateBrush(COLORREF color);
// Selects back the pen an earlier call replaced in the bitmap's DC, then selects `pen` (when not
// null) and remembers what it replaced. The caller keeps ownership of its pen. True when a pen
// was selected.
bool QorSelectPen(CQorBitmap* bitmap, HPEN pen);

// A failure from GetLastError as an HRESULT (E_FAIL when no error was set).
HRESULT QorLastErrorResult();
