// New images from CQorBitmap objects: a fading reflection, a left-right mirror and resampling.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

// `bitmap` becomes the reflection of `source`: a third of its height, the rows above the last
// one mirrored upwards, fading from alpha 110 to 0. E_INVALIDARG for a source without DC or
// DIB bits, of width or height 0, or of a depth other than 16 and 24.
HRESULT QorBitmapCreateReflection(CQorBitmap* bitmap, CQorBitmap* source);

// Mirrors the bitmap left-right, alpha plane included.
HRESULT QorBitmapFlipHorizontal(CQorBitmap* bitmap);

// `dest` becomes `source` resampled to width x height: averaged when both sides shrink, else
// interpolated. With `useKey`, source pixels of `key` count as black, and destination pixels
// whose nearest source pixel is QOR_COLORKEY are QOR_COLORKEY. The alpha plane is taken from the
// nearest source pixel. E_INVALIDARG for an empty source or a size below 1.
HRESULT QorBitmapScale(CQorBitmap* source, CQorBitmap* dest, int width, int height, BOOL useKey, COLORREF key);
