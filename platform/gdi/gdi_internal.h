// Internals of the GDI: objects behind the handles, device-context state, pixel helpers.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "plat/surface.h"

namespace plat::gdi {

class FontFace;  // FreeType face of one created font (text.cpp)

enum class Kind {
    Bitmap,
    Brush,
    Pen,
    Font,
    DC
};

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
    bool deleted = false;  // DeleteObject while selected: freed when the last DC lets go
    int selected = 0;      // number of DCs this object is selected into
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 0;
    int height = 0;         // always positive
    int bpp = 16;           // 1 only for the stock 1x1 bitmap of a new memory DC
    int stride = 0;         // bytes per memory row, DWORD-aligned
    bool top_down = false;  // memory row 0 is the top row
    bool dib = false;       // CreateDIBSection: bits visible to the program
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* bits = nullptr;  // start of the pixel memory (bottom row for bottom-up DIBs)
    BITMAPINFOHEADER header{};
    DWORD masks[3]{};

    Surface surface() const;  // top row first, negative stride for bottom-up
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW log{};
    std::shared_ptr<FontFace> face;  // opened on first use
};

struct DC : Object {
    DC() : Object(Kind::DC) {}
    bool surface_dc = false;
    Surface surface;              // surface DCs only
    POINT origin{0, 0};           // logical (0,0) on the surface
    std::vector<RECT> base_clip;  // surface coordinates; empty = whole surface
    bool has_user_clip = false;
    RECT user_clip{};          // logical coordinates, from IntersectClipRect
    Bitmap* bitmap = nullptr;  // memory DCs
    Brush* brush = nullptr;
    Pen* pen = nullptr;
    Font* font = nullptr;
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    POINT pos{0, 0};
};

// Handle table: every live object is registered; lookups check kind and liveness.
void Register(Object* o);
Object* Lookup(const void* handle);
template <typename T>
T* LookupAs(const void* handle, Kind k)
{
    Object* o = Lookup(handle);
    return (o && o->kind == k) ? static_cast<T*>(o) : nullptr;
}
DC* LookupDC(HDC dc);
// Drops the object from the table and frees it unless a DC still holds it.
void Release(Object* o);
// Called when a DC stops holding o.
void Unselect(Object* o);

Brush* StockBrush(int index);
Pen* StockPen(int index);
Font* StockFont();
Bitmap* StockBitmap();

void SetError(DWORD code);

// Where drawing on a DC lands: the pixels, the logical origin and the clip (surface coordinates).
struct Target {
    Surface s;
    POINT origin{0, 0};
    std::vector<RECT> clip;  // non-empty rectangles inside the surface
    bool empty() const { return clip.empty(); }
    RECT box() const;  // bounding box of the clip; empty rectangle when none
};
// False when the DC has nothing to draw into (the stock 1x1 bitmap counts as nothing).
bool GetTarget(DC* dc, Target* t);

// Display facts from the device settings.
int DisplayDepth();
void ScreenSize(int* width, int* height);

// Pixel rules. COLORREF to 16-bit by truncation; 16-bit to 8-bit channels by shifting.
inline uint16_t To565(COLORREF c)
{
    return (uint16_t)(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
}
inline COLORREF From565(uint16_t w) { return RGB((w >> 11) << 3, ((w >> 5) & 0x3F) << 2, (w & 0x1F) << 3); }
// The colour as a pixel value of the depth (565 word, or 0x00RRGGBB for 24 and 32 bits).
uint32_t ToNative(COLORREF c, int bpp);
COLORREF FromNative(uint32_t v, int bpp);

inline uint8_t* RowPtr(const Surface& s, int y) { return s.bits + (ptrdiff_t)y * s.stride; }
uint32_t ReadNative(const Surface& s, int x, int y);
void WriteNative(const Surface& s, int x, int y, uint32_t v);

// Clipped primitives on a target (logical coordinates are the caller's business: these take
// surface coordinates).
void FillSurfaceRect(const Target& t, RECT r, COLORREF c);
void PutPixel(const Target& t, int x, int y, COLORREF c);
// Coverage 0..255 of colour c over the pixel.
void BlendPixel(const Target& t, int x, int y, COLORREF c, int coverage);
bool InClip(const Target& t, int x, int y);

RECT Intersect(const RECT& a, const RECT& b);
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Text support for DrawTextW and friends (text.cpp).
Font* CurrentFont(DC* dc);

}  // namespace plat::gdi
