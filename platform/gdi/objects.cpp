// GDI objects and device contexts: handle table, selection, deletion, stock objects, state.
#include <mutex>
#include <unordered_set>

#include "gdi_internal.h"

namespace plat::gdi {

namespace {

std::mutex& TableLock()
{
    static std::mutex m;
    return m;
}
std::unordered_set<const void*>& Table()
{
    static std::unordered_set<const void*> t;
    return t;
}

void Free(Object* o)
{
    if (!o || o->stock) return;
    delete o;
}

}  // namespace

void Register(Object* o)
{
    std::lock_guard<std::mutex> lock(TableLock());
    Table().insert(o);
}

Object* Lookup(const void* handle)
{
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> lock(TableLock());
    if (!Table().count(handle)) return nullptr;
    return static_cast<Object*>(const_cast<void*>(handle));
}

DC* LookupDC(HDC dc) { return LookupAs<DC>(dc, Kind::DC); }

void Release(Object* o)
{
    if (!o || o->stock) return;
    {
        std::lock_guard<std::mutex> lock(TableLock());
        Table().erase(o);
    }
    if (o->selected > 0) {
        o->deleted = true;
        return;
    }
    Free(o);
}

void Unselect(Object* o)
{
    if (!o || o->stock) return;
    if (o->selected > 0) --o->selected;
    if (o->selected == 0 && o->deleted) Free(o);
}

namespace {

template <typename T>
T* MakeStock(T* o)
{
    o->stock = true;
    Register(o);
    return o;
}

Brush* MakeStockBrush(UINT style, COLORREF c)
{
    auto* b = new Brush;
    b->style = style;
    b->color = c;
    return MakeStock(b);
}

Pen* MakeStockPen(int style, COLORREF c)
{
    auto* p = new Pen;
    p->style = style;
    p->color = c;
    return MakeStock(p);
}

}  // namespace

Brush* StockBrush(int index)
{
    static Brush* brushes[] = {
        MakeStockBrush(BS_SOLID, RGB(255, 255, 255)), MakeStockBrush(BS_SOLID, RGB(192, 192, 192)),
        MakeStockBrush(BS_SOLID, RGB(128, 128, 128)), MakeStockBrush(BS_SOLID, RGB(64, 64, 64)),
        MakeStockBrush(BS_SOLID, RGB(0, 0, 0)),       MakeStockBrush(BS_NULL, 0),
    };
    return (index >= 0 && index <= NULL_BRUSH) ? brushes[index] : nullptr;
}

Pen* StockPen(int index)
{
    static Pen* pens[] = {MakeStockPen(PS_SOLID, RGB(255, 255, 255)), MakeStockPen(PS_SOLID, RGB(0, 0, 0)),
                          MakeStockPen(PS_NULL, 0)};
    return (index >= WHITE_PEN && index <= NULL_PEN) ? pens[index - WHITE_PEN] : nullptr;
}

Font* StockFont()
{
    static Font* font = [] {
        auto* f = new Font;
        f->log.lfHeight = 12;
        f->log.lfWeight = FW_NORMAL;
        f->log.lfCharSet = DEFAULT_CHARSET;
        const char16_t name[] = u"Tahoma";
        for (size_t i = 0; i < sizeof(name) / sizeof(name[0]); ++i) f->log.lfFaceName[i] = name[i];
        return MakeStock(f);
    }();
    return font;
}

Bitmap* StockBitmap()
{
    static Bitmap* bitmap = [] {
        auto* b = new Bitmap;
        b->width = 1;
        b->height = 1;
        b->bpp = 1;
        b->stride = 2;
        return MakeStock(b);
    }();
    return bitmap;
}

void SetError(DWORD code) { ::SetLastError(code); }

}  // namespace plat::gdi

using namespace plat::gdi;
using plat::Surface;

namespace {

DC* NewDC()
{
    auto* dc = new DC;
    dc->brush = StockBrush(WHITE_BRUSH);
    dc->pen = StockPen(BLACK_PEN);
    dc->font = StockFont();
    Register(dc);
    return dc;
}

void ReleaseDCObjects(DC* dc)
{
    Unselect(dc->bitmap);
    Unselect(dc->brush);
    Unselect(dc->pen);
    Unselect(dc->font);
    dc->bitmap = nullptr;
    dc->brush = nullptr;
    dc->pen = nullptr;
    dc->font = nullptr;
}

template <typename T>
HGDIOBJ Swap(T*& slot, T* next)
{
    T* prev = slot;
    slot = next;
    if (!next->stock) ++next->selected;
    HGDIOBJ answer = prev;
    Unselect(prev);
    return answer;
}

}  // namespace

HDC WINAPI CreateCompatibleDC(HDC hdc)
{
    if (hdc && !LookupDC(hdc)) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DC* dc = NewDC();
    dc->bitmap = StockBitmap();
    return reinterpret_cast<HDC>(dc);
}

BOOL WINAPI DeleteDC(HDC hdc)
{
    DC* dc = LookupDC(hdc);
    if (!dc) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ReleaseDCObjects(dc);
    Release(dc);
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    DC* dc = LookupDC(hdc);
    Object* o = Lookup(h);
    if (!dc || !o) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (o->kind) {
    case Kind::Brush: return Swap(dc->brush, static_cast<Brush*>(o));
    case Kind::Pen: return Swap(dc->pen, static_cast<Pen*>(o));
    case Kind::Font: return Swap(dc->font, static_cast<Font*>(o));
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o);
        if (dc->surface_dc) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (b == dc->bitmap) return b;
        // A bitmap lives in one DC at a time.
        if (!b->stock && b->selected > 0) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return Swap(dc->bitmap, b);
    }
    case Kind::DC: break;
    }
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ h)
{
    Object* o = Lookup(h);
    if (!o || o->kind == Kind::DC) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Release(o);
    return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ h)
{
    Object* o = Lookup(h);
    if (!o) {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Pen: return OBJ_PEN;
    case Kind::Font: return OBJ_FONT;
    case Kind::DC: return static_cast<DC*>(o)->surface_dc ? OBJ_DC : OBJ_MEMDC;
    }
    return 0;
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv)
{
    Object* o = Lookup(h);
    if (!o || o->kind == Kind::DC) {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto copy = [&](const void* src, int size) -> int {
        if (!pv) return size;
        if (c < size) {
            SetError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        memcpy(pv, src, size);
        return size;
    };
    switch (o->kind) {
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o);
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = b->width;
        ds.dsBm.bmHeight = b->height;
        ds.dsBm.bmWidthBytes = b->stride;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = (WORD)b->bpp;
        ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
        if (b->dib && pv && c >= (int)sizeof(DIBSECTION)) {
            ds.dsBmih = b->header;
            for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = b->masks[i];
            return copy(&ds, sizeof(DIBSECTION));
        }
        return copy(&ds.dsBm, sizeof(BITMAP));
    }
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(o);
        LOGBRUSH lb{b->style, b->color, 0};
        return copy(&lb, sizeof lb);
    }
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(o);
        LOGPEN lp{(UINT)p->style, {p->width, 0}, p->color};
        return copy(&lp, sizeof lp);
    }
    case Kind::Font: return copy(&static_cast<Font*>(o)->log, sizeof(LOGFONTW));
    case Kind::DC: break;
    }
    return 0;
}

HGDIOBJ WINAPI GetStockObject(int i)
{
    if (Brush* b = StockBrush(i)) return b;
    if (Pen* p = StockPen(i)) return p;
    if (i == SYSTEM_FONT || i == DEFAULT_GUI_FONT) return StockFont();
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type)
{
    DC* dc = LookupDC(hdc);
    if (!dc) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (type) {
    case OBJ_BRUSH: return dc->brush;
    case OBJ_PEN: return dc->pen;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->surface_dc ? nullptr : dc->bitmap;
    default: SetError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    auto* b = new Brush;
    b->color = color & 0x00FFFFFF;
    Register(b);
    return reinterpret_cast<HBRUSH>(static_cast<Object*>(b));
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color)
{
    // Dashed styles are not drawn by this rasteriser; refuse them rather than draw them solid.
    if (style != PS_SOLID && style != PS_NULL && style != PS_INSIDEFRAME) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* p = new Pen;
    p->style = style;
    p->width = width < 1 ? 1 : width;
    p->color = color & 0x00FFFFFF;
    Register(p);
    return reinterpret_cast<HPEN>(static_cast<Object*>(p));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf)
{
    if (!lplf) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* f = new Font;
    f->log = *lplf;
    f->log.lfFaceName[LF_FACESIZE - 1] = 0;
    Register(f);
    return reinterpret_cast<HFONT>(static_cast<Object*>(f));
}

// ---- DC attributes ------------------------------------------------------------------------------

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color)
{
    DC* dc = LookupDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->text_color;
    dc->text_color = color & 0x00FFFFFF;
    return old;
}

COLORREF WINAPI GetTextColor(HDC hdc)
{
    DC* dc = LookupDC(hdc);
    return dc ? dc->text_color : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color)
{
    DC* dc = LookupDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bk_color;
    dc->bk_color = color & 0x00FFFFFF;
    return old;
}

COLORREF WINAPI GetBkColor(HDC hdc)
{
    DC* dc = LookupDC(hdc);
    return dc ? dc->bk_color : CLR_INVALID;
}

int WINAPI SetBkMode(HDC hdc, int mode)
{
    DC* dc = LookupDC(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        SetError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

int WINAPI GetBkMode(HDC hdc)
{
    DC* dc = LookupDC(hdc);
    return dc ? dc->bk_mode : 0;
}

// ---- Clipping -----------------------------------------------------------------------------------

int WINAPI GetClipBox(HDC hdc, LPRECT lprect)
{
    DC* dc = LookupDC(hdc);
    if (!dc || !lprect) {
        SetError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    Target t;
    if (!GetTarget(dc, &t) || t.clip.empty()) {
        *lprect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    RECT box = t.box();
    *lprect = RECT{box.left - t.origin.x, box.top - t.origin.y, box.right - t.origin.x, box.bottom - t.origin.y};
    return t.clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DC* dc = LookupDC(hdc);
    if (!dc) {
        SetError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    RECT r{left, top, right, bottom};
    if (dc->has_user_clip) r = Intersect(dc->user_clip, r);
    if (IsEmpty(r)) r = RECT{0, 0, 0, 0};
    dc->user_clip = r;
    dc->has_user_clip = true;
    RECT box;
    return GetClipBox(hdc, &box);
}

// ---- Targets ------------------------------------------------------------------------------------

namespace plat::gdi {

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (IsEmpty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

RECT Target::box() const
{
    if (clip.empty()) return RECT{0, 0, 0, 0};
    RECT b = clip[0];
    for (const RECT& r : clip) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

Surface Bitmap::surface() const
{
    Surface s;
    s.width = width;
    s.height = height;
    s.bpp = bpp;
    if (!bits) return s;
    if (top_down) {
        s.bits = bits;
        s.stride = stride;
    } else {
        s.bits = bits + (ptrdiff_t)(height - 1) * stride;
        s.stride = -stride;
    }
    return s;
}

bool GetTarget(DC* dc, Target* t)
{
    t->clip.clear();
    if (dc->surface_dc) {
        t->s = dc->surface;
        t->origin = dc->origin;
    } else {
        if (!dc->bitmap || !dc->bitmap->bits || dc->bitmap->bpp < 16) return false;
        t->s = dc->bitmap->surface();
        t->origin = POINT{0, 0};
    }
    if (!t->s.bits || t->s.width <= 0 || t->s.height <= 0) return false;
    RECT whole{0, 0, t->s.width, t->s.height};
    RECT user = whole;
    if (dc->has_user_clip) {
        user = RECT{dc->user_clip.left + t->origin.x, dc->user_clip.top + t->origin.y,
                    dc->user_clip.right + t->origin.x, dc->user_clip.bottom + t->origin.y};
        user = Intersect(user, whole);
    }
    if (dc->surface_dc && !dc->base_clip.empty()) {
        for (const RECT& r : dc->base_clip) {
            RECT c = Intersect(Intersect(r, whole), user);
            if (!IsEmpty(c)) t->clip.push_back(c);
        }
    } else if (!IsEmpty(user)) {
        t->clip.push_back(user);
    }
    return true;
}

}  // namespace plat::gdi

// ---- Surface DCs --------------------------------------------------------------------------------

namespace plat {

HDC CreateSurfaceDC(const Surface& s, POINT origin, const std::vector<RECT>& clip)
{
    if (!s.bits || s.width <= 0 || s.height <= 0 || (s.bpp != 16 && s.bpp != 24 && s.bpp != 32)) {
        gdi::SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    gdi::DC* dc = NewDC();
    dc->surface_dc = true;
    dc->surface = s;
    dc->origin = origin;
    dc->base_clip = clip;
    return reinterpret_cast<HDC>(dc);
}

void SetSurfaceDCClip(HDC hdc, const std::vector<RECT>& clip)
{
    gdi::DC* dc = gdi::LookupDC(hdc);
    if (dc && dc->surface_dc) dc->base_clip = clip;
}

bool IsSurfaceDC(HDC hdc)
{
    gdi::DC* dc = gdi::LookupDC(hdc);
    return dc && dc->surface_dc;
}

bool LockDCPixels(HDC hdc, DCPixels* out)
{
    gdi::DC* dc = gdi::LookupDC(hdc);
    if (!dc || !out) return false;
    gdi::Target t;
    if (!gdi::GetTarget(dc, &t)) return false;
    out->surface = t.s;
    out->origin = t.origin;
    out->clip = t.clip;
    return true;
}

void UnlockDCPixels(HDC hdc) {}

}  // namespace plat
