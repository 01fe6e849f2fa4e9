// Bitmaps and pixel copies: DIB sections, compatible bitmaps, BitBlt, TransparentImage,
// GradientFill, SetPixel/GetPixel, FillRect.
//
// Pixel rules:
// - a COLORREF becomes RGB565 by truncating each channel (0xF800F8 is exactly 0xF81F);
// - RGB565 becomes 8-bit channels by shifting (r << 3, g << 2, b << 3), no bit replication;
// - copies between depths go through 8-bit channels with these two rules;
// - BitBlt clips against source and destination; destination pixels without a source stay;
// - GradientFill interpolates each 16-bit channel linearly, truncates to 8 bits and then to the
//   depth, without dithering.
#include <cstdlib>
#include <cstring>
#include <new>

#include "gdi_internal.h"

namespace plat::gdi {

// Packs a COLORREF into the value a pixel of this depth holds. A COLORREF keeps red in its low
// byte, while 24- and 32-bit pixels are handled here as 0x00RRGGBB, so red and blue change places:
// RGB(0x12, 0x34, 0x56) is 0x563412 as a COLORREF and comes out as 0x123456.
uint32_t ToNative(COLORREF c, int bpp)
{
    if (bpp == 16) return To565(c);
    return ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
}

// The inverse of ToNative. At 16 bits the low bits dropped earlier do not come back, so white
// written and read again is RGB(248, 252, 248).
COLORREF FromNative(uint32_t v, int bpp)
{
    if (bpp == 16) return From565((uint16_t)v);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Reads one pixel in the form ToNative makes, so the two can be compared directly. Coordinates are
// those of the surface and are not checked here; callers clip first. The fourth byte of a 32-bit
// pixel is left out of the value, so stray contents there cannot spoil a comparison.
uint32_t ReadNative(const Surface& s, int x, int y)
{
    const uint8_t* p = RowPtr(s, y);
    switch (s.bpp) {
    case 16: {
        uint16_t w;
        memcpy(&w, p + x * 2, 2);
        return w;
    }
    case 24: p += x * 3; return ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    default: p += x * 4; return ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    }
}

// The counterpart of ReadNative, equally without bounds checks. Bytes go out blue, green, red, and
// the unused fourth byte of a 32-bit pixel is always set to zero, a rule that FillRow and
// ConvertRow keep too.
void WriteNative(const Surface& s, int x, int y, uint32_t v)
{
    uint8_t* p = RowPtr(s, y);
    switch (s.bpp) {
    case 16: {
        uint16_t w = (uint16_t)v;
        memcpy(p + x * 2, &w, 2);
        break;
    }
    case 24:
        p += x * 3;
        p[0] = v & 0xFF;
        p[1] = (v >> 8) & 0xFF;
        p[2] = (v >> 16) & 0xFF;
        break;
    default:
        p += x * 4;
        p[0] = v & 0xFF;
        p[1] = (v >> 8) & 0xFF;
        p[2] = (v >> 16) & 0xFF;
        p[3] = 0;
        break;
    }
}

// The clip is a list of rectangles in surface coordinates, with right and bottom exclusive. An
// empty list lets nothing through.
bool InClip(const Target& t, int x, int y)
{
    for (const RECT& r : t.clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Takes surface coordinates: the caller has already added the target's origin. A pixel outside the
// clip is dropped silently.
void PutPixel(const Target& t, int x, int y, COLORREF c)
{
    if (InClip(t, x, y)) WriteNative(t.s, x, y, ToNative(c, t.s.bpp));
}

// Mixes c over the existing pixel with weight a out of 255. Weights at or below 0 leave the pixel
// alone, and those at or above 255 store c without reading the destination.
void BlendPixel(const Target& t, int x, int y, COLORREF c, int a)
{
    if (a <= 0 || !InClip(t, x, y)) return;
    if (a >= 255) {
        WriteNative(t.s, x, y, ToNative(c, t.s.bpp));
        return;
    }
    COLORREF d = FromNative(ReadNative(t.s, x, y), t.s.bpp);
    // Adding 127 before the division rounds to the nearest value instead of down. With s = 200, d
    // = 100 and a = 128 the sum is 25600 + 12700 + 127 = 38427, which gives 150.
    auto mix = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
    COLORREF out =
        RGB(mix(GetRValue(c), GetRValue(d)), mix(GetGValue(c), GetGValue(d)), mix(GetBValue(c), GetBValue(d)));
    WriteNative(t.s, x, y, ToNative(out, t.s.bpp));
}

// Fills the columns x0 up to but not including x1 with one native value. Nothing is clipped here,
// so the range must already lie inside the surface.
static void FillRow(const Surface& s, int y, int x0, int x1, uint32_t v)
{
    uint8_t* row = RowPtr(s, y);
    switch (s.bpp) {
    case 16: {
        auto* p = reinterpret_cast<uint16_t*>(row) + x0;
        for (int x = x0; x < x1; ++x) *p++ = (uint16_t)v;
        break;
    }
    case 24: {
        uint8_t* p = row + x0 * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] = v & 0xFF;
            p[1] = (v >> 8) & 0xFF;
            p[2] = (v >> 16) & 0xFF;
        }
        break;
    }
    default: {
        auto* p = reinterpret_cast<uint32_t*>(row) + x0;
        // The mask keeps the unused fourth byte zero, as WriteNative does.
        for (int x = x0; x < x1; ++x) *p++ = v & 0x00FFFFFF;
        break;
    }
    }
}

// Takes r in surface coordinates and fills its intersection with each clip rectangle. The colour
// is converted once, before the loops.
void FillSurfaceRect(const Target& t, RECT r, COLORREF c)
{
    uint32_t v = ToNative(c, t.s.bpp);
    for (const RECT& clip : t.clip) {
        RECT a = Intersect(r, clip);
        if (IsEmpty(a)) continue;
        for (int y = a.top; y < a.bottom; ++y) FillRow(t.s, y, a.left, a.right, v);
    }
}

}  // namespace plat::gdi

using namespace plat::gdi;
using plat::Surface;

namespace {

// Upper limit for the pixel memory of one bitmap, 268435456 bytes. It also keeps every accepted
// stride within the range of an int.
constexpr size_t kMaxBitmapBytes = size_t(256) << 20;

// Makes a zero-filled bitmap, so its pixels start black. The result is not registered yet: the
// caller owns it until it calls Register. On failure the error is set, nothing stays allocated and
// null is returned.
Bitmap* NewBitmap(int width, int height, int bpp, bool top_down, bool dib)
{
    if (width <= 0 || height <= 0 || (bpp != 16 && bpp != 24 && bpp != 32)) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rows are padded to a multiple of four bytes. Three 24-bit pixels are 72 bits; (72 + 31) / 32
    // is 3, so the row takes 12 bytes rather than 9.
    size_t stride = (((size_t)width * bpp + 31) / 32) * 4;
    // Dividing the limit by the height avoids computing stride * height before it is known to fit.
    if (stride > kMaxBitmapBytes / (size_t)height) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* b = new (std::nothrow) Bitmap;
    if (!b) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->storage.reset(new (std::nothrow) uint8_t[stride * height]());
    if (!b->storage) {
        delete b;
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->width = width;
    b->height = height;
    b->bpp = bpp;
    b->stride = (int)stride;
    b->top_down = top_down;
    b->dib = dib;
    b->bits = b->storage.get();
    return b;
}

// Resolves a DC handle to its surface, origin and clip. The target may be used only when *ok is
// true. This function sets an error only for an unknown handle; when GetTarget refuses, it adds
// none of its own.
Target TargetOf(HDC hdc, bool* ok)
{
    Target t;
    DC* dc = LookupDC(hdc);
    *ok = dc && GetTarget(dc, &t);
    if (!dc) SetError(ERROR_INVALID_HANDLE);
    return t;
}

// Copies one row of n pixels between formats through 8-bit channels.
void ConvertRow(const uint8_t* src, int sbpp, uint8_t* dst, int dbpp, int n)
{
    if (sbpp == dbpp) {
        // Source and destination may overlap when a surface is copied onto itself, hence memmove.
        memmove(dst, src, (size_t)n * (sbpp / 8));
        // The copied fourth bytes may hold anything, so they are cleared to keep the rule of
        // WriteNative.
        if (dbpp == 32)
            for (int i = 0; i < n; ++i) dst[i * 4 + 3] = 0;
        return;
    }
    if (dbpp == 16) {
        // The common case (skins and pictures onto the 16-bit screen): truncate each channel.
        // 16-bit rows and columns are always 2-byte aligned.
        uint16_t* __restrict out = reinterpret_cast<uint16_t*>(dst);
        const uint8_t* __restrict in = src;
        // Both loops do the same packing and differ only in the step, three or four bytes per
        // pixel. The bytes 0x56, 0x34, 0x12 (blue, green, red) become 2 << 11 | 13 << 5 | 10,
        // which is 0x11AA.
        if (sbpp == 24) {
            for (int i = 0; i < n; ++i, in += 3)
                out[i] = (uint16_t)(((in[2] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[0] >> 3));
        } else {
            for (int i = 0; i < n; ++i, in += 4)
                out[i] = (uint16_t)(((in[2] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[0] >> 3));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        int r, g, b;
        if (sbpp == 16) {
            uint16_t w;
            memcpy(&w, src + i * 2, 2);
            // Shifting alone leaves the low bits zero, so 0xFFFF widens to 248, 252, 248 and not
            // to full white.
            r = (w >> 11) << 3;
            g = ((w >> 5) & 0x3F) << 2;
            b = (w & 0x1F) << 3;
        } else {
            const uint8_t* p = src + i * (sbpp / 8);
            b = p[0];
            g = p[1];
            r = p[2];
        }
        if (dbpp == 16) {
            uint16_t w = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            memcpy(dst + i * 2, &w, 2);
        } else {
            uint8_t* p = dst + i * (dbpp / 8);
            p[0] = (uint8_t)b;
            p[1] = (uint8_t)g;
            p[2] = (uint8_t)r;
            if (dbpp == 32) p[3] = 0;
        }
    }
}

// The source pixels of a blit: a DC's target or a bitmap's surface.
bool SourceSurface(HANDLE h, Surface* s, POINT* origin)
{
    Object* o = Lookup(h);
    if (!o) return false;
    if (o->kind == Kind::Bitmap) {
        auto* b = static_cast<Bitmap*>(o);
        // The pixel code knows only 16, 24 and 32 bits and would take a lower depth for 32. This
        // refusal sets no error; the callers report it as an invalid handle.
        if (!b->bits || b->bpp < 16) return false;
        *s = b->surface();
        *origin = POINT{0, 0};
        return true;
    }
    if (o->kind == Kind::DC) {
        Target t;
        // A DC brings its origin along, so source coordinates are relative to the DC, as they are
        // for a destination.
        if (!GetTarget(static_cast<DC*>(o), &t)) return false;
        *s = t.s;
        *origin = t.origin;
        return true;
    }
    return false;
}

}  // namespace

// Creates a bitmap whose pixel memory the program can write directly. Accepted are 16-bit 5-6-5
// and 32-bit 8-8-8 given by masks, and plain 24- and 32-bit; other formats fail with
// ERROR_INVALID_PARAMETER.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits, HANDLE hSection,
                                DWORD offset)
{
    // Cleared before any check, so the caller finds null here after every failure.
    if (ppvBits) *ppvBits = nullptr;
    if (!pbmi || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || hSection ||
        (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    int bpp = h.biBitCount;
    // INT32_MIN is refused because the height is negated below, and its positive counterpart does
    // not fit in 32 bits.
    if (h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD masks[3] = {0, 0, 0};
    if (h.biCompression == BI_BITFIELDS) {
        // The masks follow a plain header; larger headers carry them inside. Nothing after the
        // masks is read.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(pbmi) + sizeof(BITMAPINFOHEADER);
        memcpy(masks, p, sizeof masks);
        // Only these two mask layouts match how pixels are read and written here. A 24-bit bitmap
        // with masks matches neither and is refused.
        bool rgb565 = bpp == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
        bool rgb888 = bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
        if (!rgb565 && !rgb888) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    } else if (h.biCompression == BI_RGB) {
        // 16-bit BI_RGB means 5-5-5, which this display layer does not draw.
        if (bpp != 24 && bpp != 32) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A plain 32-bit bitmap records the masks it implies; a 24-bit one keeps zeros.
        if (bpp == 32) {
            masks[0] = 0xFF0000;
            masks[1] = 0xFF00;
            masks[2] = 0xFF;
        }
    } else {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A negative height means the first row in memory is the top one: -240 gives a top-down bitmap
    // of 240 rows.
    bool top_down = h.biHeight < 0;
    int height = top_down ? -h.biHeight : h.biHeight;
    Bitmap* b = NewBitmap(h.biWidth, height, bpp, top_down, true);
    if (!b) return nullptr;
    b->header = h;
    // Only the basic header is kept, even if the caller passed a larger one, so its size field has
    // to say so.
    b->header.biSize = sizeof(BITMAPINFOHEADER);
    b->header.biSizeImage = (DWORD)((size_t)b->stride * height);  // the real size, not the caller's
    memcpy(b->masks, masks, sizeof masks);
    Register(b);
    if (ppvBits) *ppvBits = b->bits;
    // Casting to Object* first makes the handle carry the address of the base part, whatever the
    // layout of Bitmap.
    return reinterpret_cast<HBITMAP>(static_cast<Object*>(b));
}

// A null hdc is allowed, but a handle that is not a DC fails. The depth comes from the display and
// not from hdc, so a DC of another depth makes no difference.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    if (hdc && !LookupDC(hdc)) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Display depth, memory-backed; the program sees no bits.
    Bitmap* b = NewBitmap(cx, cy, DisplayDepth(), false, false);
    if (!b) return nullptr;
    Register(b);
    return reinterpret_cast<HBITMAP>(static_cast<Object*>(b));
}

namespace {

// Copies a block of whole rows as one run of memory when both surfaces have the same format
// and the rows lie end to end in both (a full-width copy between surfaces of one width, the
// common whole-screen case). False when the block is not such a run.
bool CopyRowsWhole(const Surface& src, int sx, int sy, const Surface& dst, const RECT& a)
{
    // Expects a block already clipped to both surfaces.
    const size_t row_bytes = size_t(a.right - a.left) * size_t(dst.bpp / 8);
    // 32-bit copies clear the unused byte of each pixel, so they go row by row.
    if (src.bpp != dst.bpp || dst.bpp == 32 || src.stride != dst.stride) return false;
    // A stride equal to the copied width means no padding between rows. 240 pixels at 16 bits need
    // 480 bytes and match a stride of 480; 3 pixels need 6 bytes but have a stride of 8, so that
    // copy goes row by row.
    if (size_t(std::abs(dst.stride)) != row_bytes || sx != 0 || a.left != 0) return false;
    const int rows = a.bottom - a.top;
    // The run starts at the row lowest in memory: the last one when the stride is negative.
    const int first = dst.stride < 0 ? rows - 1 : 0;
    const uint8_t* from = RowPtr(src, sy + first);
    uint8_t* to = RowPtr(dst, a.top + first);
    // With memmove the run may overlap itself, as when a surface is scrolled up or down within
    // itself.
    std::memmove(to, from, row_bytes * size_t(rows));
    return true;
}

// Copies unscaled pixels from src to the DC, both sides clipped. A block with no size, or one that
// misses the source or the clip entirely, counts as success.
BOOL Blit(HDC hdc, int x, int y, int cx, int cy, const Surface& src, POINT sorg, int x1, int y1)
{
    bool ok;
    Target t = TargetOf(hdc, &ok);
    if (!ok) return FALSE;
    if (cx <= 0 || cy <= 0) return TRUE;
    // Surface coordinates of both rectangles.
    int dx = x + t.origin.x, dy = y + t.origin.y;
    int sx = x1 + sorg.x, sy = y1 + sorg.y;
    // Clip the source rectangle against the source surface and move the destination with it.
    int left = 0, top = 0, right = cx, bottom = cy;  // offsets inside the copied block
    // Example: a block 20 wide read from sx = -5 in a source 10 wide gets left = 5 and right =
    // min(20, 10 + 5) = 15. Source columns 0 to 9 then land at dx + 5 to dx + 14, and the rest of
    // the destination stays as it was.
    left = std::max(left, -sx);
    top = std::max(top, -sy);
    right = std::min(right, src.width - sx);
    bottom = std::min(bottom, src.height - sy);
    if (right <= left || bottom <= top) return TRUE;
    RECT block{dx + left, dy + top, dx + right, dy + bottom};
    // Equal pixel addresses mean the surface is copied onto itself, where the order of rows
    // matters.
    bool same = src.bits == t.s.bits;
    for (const RECT& clip : t.clip) {
        RECT a = Intersect(block, clip);
        if (IsEmpty(a)) continue;
        int n = a.right - a.left;
        int rows = a.bottom - a.top;
        if (CopyRowsWhole(src, sx + (a.left - dx), sy + (a.top - dy), t.s, a)) continue;
        // Overlapping copies inside one surface: walk rows away from the overlap.
        bool upward = same && (sy + (a.top - dy)) < a.top;
        for (int i = 0; i < rows; ++i) {
            // When content moves down, the bottom row goes first. Moving rows 0 to 9 to rows 2 to
            // 11 from the top would overwrite row 2 before it had been copied to row 4. Overlap
            // within a row is left to the memmove in ConvertRow.
            int row = upward ? a.bottom - 1 - i : a.top + i;
            int srow = sy + (row - dy);
            int scol = sx + (a.left - dx);
            const uint8_t* sp = RowPtr(src, srow) + (size_t)scol * (src.bpp / 8);
            uint8_t* dp = RowPtr(t.s, row) + (size_t)a.left * (t.s.bpp / 8);
            ConvertRow(sp, src.bpp, dp, t.s.bpp, n);
        }
    }
    return TRUE;
}

}  // namespace

// Supports SRCCOPY, BLACKNESS and WHITENESS; other raster operations fail with
// ERROR_NOT_SUPPORTED.
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    if (!LookupDC(hdc)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The two fills need no source, so hdcSrc is not looked at and may be null.
    if (rop == BLACKNESS || rop == WHITENESS) {
        bool ok;
        Target t = TargetOf(hdc, &ok);
        if (!ok) return FALSE;
        if (cx > 0 && cy > 0) {
            RECT r{x + t.origin.x, y + t.origin.y, x + t.origin.x + cx, y + t.origin.y + cy};
            FillSurfaceRect(t, r, rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
        }
        return TRUE;
    }
    if (rop != SRCCOPY) {
        SetError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Surface src;
    POINT sorg;
    // SourceSurface would also accept a bitmap handle; the LookupDC test limits this call to DCs.
    if (!LookupDC(hdcSrc) || !SourceSurface(hdcSrc, &src, &sorg)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return Blit(hdc, x, y, cx, cy, src, sorg, x1, y1);
}

// Copies with optional scaling and skips pixels of the key colour. The source may be a DC or a
// bitmap. Negative sizes are an error, so there is no mirroring, while a zero size succeeds
// without drawing.
BOOL WINAPI TransparentImage(HDC hdcDest, LONG DstX, LONG DstY, LONG DstCx, LONG DstCy, HANDLE hSrc, LONG SrcX,
                             LONG SrcY, LONG SrcCx, LONG SrcCy, COLORREF key)
{
    bool ok;
    Target t = TargetOf(hdcDest, &ok);
    Surface src;
    POINT sorg;
    if (!ok || !SourceSurface(hSrc, &src, &sorg)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (DstCx < 0 || DstCy < 0 || SrcCx < 0 || SrcCy < 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (DstCx == 0 || DstCy == 0 || SrcCx == 0 || SrcCy == 0) return TRUE;
    // The key is brought to the source's depth and compared there. On a 16-bit source it loses the
    // same low bits as the pixels did, so RGB(255, 0, 255) still matches a stored 0xF81F.
    uint32_t nkey = ToNative(key & 0x00FFFFFF, src.bpp);
    int dx0 = DstX + t.origin.x, dy0 = DstY + t.origin.y;
    int sx0 = SrcX + sorg.x, sy0 = SrcY + sorg.y;
    bool same_size = DstCx == SrcCx && DstCy == SrcCy;
    for (const RECT& clip : t.clip) {
        RECT a = Intersect(RECT{dx0, dy0, dx0 + DstCx, dy0 + DstCy}, clip);
        if (IsEmpty(a)) continue;
        for (int y = a.top; y < a.bottom; ++y) {
            int j = y - dy0;
            // Scaling picks the nearest lower source row without blending: 2 rows stretched to 4
            // are read as 0, 0, 1, 1, and 10 shrunk to 5 as 0, 2, 4, 6, 8. The product is taken in
            // 64 bits because it may exceed an int.
            int sy = sy0 + (same_size ? j : (int)((int64_t)j * SrcCy / DstCy));
            // Positions outside the source are skipped one by one, which leaves the destination
            // there unchanged and keeps ReadNative in bounds.
            if (sy < 0 || sy >= src.height) continue;
            for (int x = a.left; x < a.right; ++x) {
                int i = x - dx0;
                int sx = sx0 + (same_size ? i : (int)((int64_t)i * SrcCx / DstCx));
                if (sx < 0 || sx >= src.width) continue;
                uint32_t v = ReadNative(src, sx, sy);
                if (v == nkey) continue;
                if (src.bpp == t.s.bpp)
                    WriteNative(t.s, x, y, v);
                else
                    WriteNative(t.s, x, y, ToNative(FromNative(v, src.bpp), t.s.bpp));
            }
        }
    }
    return TRUE;
}

// TransparentImage with the source limited to a DC; a bitmap handle is refused here.
BOOL WINAPI TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                           int wSrc, int hSrc, UINT crTransparent)
{
    if (!LookupDC(hdcSrc)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TransparentImage(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, crTransparent);
}

// Draws rectangles with a horizontal or vertical colour ramp; the triangle mode is refused. Each
// mesh entry names two opposite corners by their index in pVertex.
BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode)
{
    bool ok;
    Target t = TargetOf(hdc, &ok);
    if (!ok) return FALSE;
    if (!pVertex || !pMesh || (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* rects = static_cast<const GRADIENT_RECT*>(pMesh);
    // All indices are checked before anything is drawn, so a bad entry late in the mesh leaves no
    // half-finished picture.
    for (ULONG m = 0; m < nMesh; ++m) {
        if (rects[m].UpperLeft >= nVertex || rects[m].LowerRight >= nVertex) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    for (ULONG m = 0; m < nMesh; ++m) {
        const TRIVERTEX* a = &pVertex[rects[m].UpperLeft];
        const TRIVERTEX* b = &pVertex[rects[m].LowerRight];
        bool horizontal = ulMode == GRADIENT_FILL_RECT_H;
        // The colours follow their vertices: the one further left (or up) starts the ramp.
        if ((horizontal && a->x > b->x) || (!horizontal && a->y > b->y)) std::swap(a, b);
        RECT r{std::min(a->x, b->x) + t.origin.x, std::min(a->y, b->y) + t.origin.y, std::max(a->x, b->x) + t.origin.x,
               std::max(a->y, b->y) + t.origin.y};
        int n = horizontal ? r.right - r.left : r.bottom - r.top;
        // A rectangle without extent is skipped, which also keeps n from being zero in the
        // division below.
        if (n <= 0 || IsEmpty(r)) continue;
        int start = horizontal ? r.left : r.top;
        // Since i stays below n, the end colour is approached but not reached. From 0 to 0xFF00
        // over n = 4 the results are 0, 63, 127 and 191.
        auto channel = [n](int c1, int c2, int i) { return (int)((c1 + (int64_t)(c2 - c1) * i / n) >> 8); };
        for (const RECT& clip : t.clip) {
            RECT c = Intersect(r, clip);
            if (IsEmpty(c)) continue;
            if (horizontal) {
                for (int x = c.left; x < c.right; ++x) {
                    // The position counts from the edge of the whole rectangle and not of the
                    // clipped part, so the ramp runs on evenly across several clip rectangles.
                    int i = x - start;
                    COLORREF col =
                        RGB(channel(a->Red, b->Red, i), channel(a->Green, b->Green, i), channel(a->Blue, b->Blue, i));
                    uint32_t v = ToNative(col, t.s.bpp);
                    for (int y = c.top; y < c.bottom; ++y) WriteNative(t.s, x, y, v);
                }
            } else {
                for (int y = c.top; y < c.bottom; ++y) {
                    int i = y - start;
                    COLORREF col =
                        RGB(channel(a->Red, b->Red, i), channel(a->Green, b->Green, i), channel(a->Blue, b->Blue, i));
                    // In a vertical ramp a row has a single colour, so it can be filled in one go.
                    FillRow(t.s, y, c.left, c.right, ToNative(col, t.s.bpp));
                }
            }
        }
    }
    return TRUE;
}

// Returns the colour as stored, which may differ from the one asked for: white on a 16-bit surface
// returns RGB(248, 252, 248). An invalid DC or a point outside the clip gives -1.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    bool ok;
    Target t = TargetOf(hdc, &ok);
    if (!ok) return (COLORREF)-1;
    int sx = x + t.origin.x, sy = y + t.origin.y;
    if (!InClip(t, sx, sy)) return (COLORREF)-1;
    uint32_t v = ToNative(color & 0x00FFFFFF, t.s.bpp);
    WriteNative(t.s, sx, sy, v);
    return FromNative(v, t.s.bpp);
}

// A point outside the clip gives CLR_INVALID, even where the surface has a pixel.
COLORREF WINAPI GetPixel(HDC hdc, int x, int y)
{
    bool ok;
    Target t = TargetOf(hdc, &ok);
    if (!ok) return CLR_INVALID;
    int sx = x + t.origin.x, sy = y + t.origin.y;
    if (!InClip(t, sx, sy)) return CLR_INVALID;
    return FromNative(ReadNative(t.s, sx, sy), t.s.bpp);
}

int WINAPI FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr)
{
    Brush* b = LookupAs<Brush>(hbr, Kind::Brush);
    if (!lprc || !b) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool ok;
    Target t = TargetOf(hdc, &ok);
    if (!ok) return 0;
    // A null brush paints nothing but still counts as success, provided that the rectangle and the
    // DC were valid.
    if (b->style == BS_NULL) return 1;
    RECT r{lprc->left + t.origin.x, lprc->top + t.origin.y, lprc->right + t.origin.x, lprc->bottom + t.origin.y};
    FillSurfaceRect(t, r, b->color);
    return 1;
}
