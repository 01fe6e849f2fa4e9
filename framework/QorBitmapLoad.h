// Skin images: PNG pictures in the program's "GIF" resources decoded into CQorBitmap objects,
// with the alpha plane recovered from drawings on black and on white.
#pragma once

#include <windows.h>

#include <imaging.h>

#include "QorBitmap.h"

// The bitmap becomes the "GIF" resource `id` of `module`, decoded. Pictures without alpha
// loaded without keepDib become display-compatible bitmaps, all others DIBs; everything ends
// at the display's depth. 0; E_INVALIDARG for a 0 id, window or module; E_OUTOFMEMORY when the
// resource is missing; the imaging component's failure for pictures it cannot decode.
HRESULT QorBitmapLoadGif(CQorBitmap* bitmap, UINT id, HWND window, HINSTANCE module, BOOL keepDib);

// The bitmap becomes the resource decoded and scaled to width x height: what QorBitmapLoadGif
// with keepDib and QorBitmapScale without a key make of it. Where the picture's sides are whole
// multiples of width and height it is decoded and scaled a band of rows at a time, never whole.
HRESULT QorBitmapLoadGifScaled(CQorBitmap* bitmap, UINT id, HWND window, HINSTANCE module, int width, int height);

// The bitmap becomes an already decoded image of width x height with that pixel format.
HRESULT QorBitmapDrawDecodedImage(CQorBitmap* bitmap, HWND window, BOOL keepDib, int width, int height,
                                  PixelFormat format, IImage* image);

// `black` holds a picture drawn on black, `white` the same picture drawn on white (both 24-bit
// DIBs of one size): `black` receives the picture's alpha plane and its colours are corrected.
HRESULT QorBitmapAlphaFromBlackWhite(CQorBitmap* black, CQorBitmap* white);
