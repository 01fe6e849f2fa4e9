// Platform-internal: drawing onto pixels owned by someone else (the shared framebuffer).
// The window system creates window and screen DCs with these calls; the imaging code reads
// and writes a DC's pixels through LockDCPixels.
#pragma once

#include <string>
#include <vector>

#include "../windef.h"

namespace plat {

// A block of pixels. Rows are `stride` bytes apart; a negative stride means bottom-up storage
// with `bits` pointing at the top row. bpp is 16 (RGB565), 24 (BGR) or 32 (BGRX).
struct Surface {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int bpp = 16;
};

// A DC whose drawing lands on `s`. Logical (0,0) of the DC is `origin` on the surface; drawing is
// limited to the union of `clip` (surface coordinates; none means the whole surface, while a list
// holding only empty rectangles means nothing is visible).
HDC CreateSurfaceDC(const Surface& s, POINT origin, const std::vector<RECT>& clip);
// Replaces the base clip of a surface DC (the visible region changed, or BeginPaint narrows it
// to the update region). IntersectClipRect and friends apply on top of it.
void SetSurfaceDCClip(HDC dc, const std::vector<RECT>& clip);
bool IsSurfaceDC(HDC dc);

// The pixels a DC draws into (its selected bitmap, or its surface), its origin and effective clip
// in surface coordinates. False for a DC with nothing to draw into.
struct DCPixels {
    Surface surface;
    POINT origin{0, 0};
    std::vector<RECT> clip;
};
bool LockDCPixels(HDC dc, DCPixels* out);
void UnlockDCPixels(HDC dc);

// Pixels as 8-bit RGB bytes, top row first (16-bit pixels expanded by shifting: r << 3, g << 2,
// b << 3).
std::vector<uint8_t> SurfaceToRgb(const Surface& s);
// PNG files of pixels (screenshots, golden images): 8-bit RGB, written through a temporary file
// and a rename. False with a message on failure.
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                 std::string* error = nullptr);
bool WriteSurfacePng(const Surface& s, const std::string& path, std::string* error = nullptr);
// Reads a PNG of any colour type as 8-bit RGB (alpha dropped).
bool ReadPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb,
                std::string* error = nullptr);

}  // namespace plat
