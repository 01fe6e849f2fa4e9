/*
 * Wraps a memory device context with a bitmap selected into it, plus an optional alpha plane of
 * one byte per pixel. Create builds the context and bitmap or leaves the object empty, and Destroy
 * returns it to empty. A non-null m_pBits means that pixels are read and written in memory;
 * otherwise they go through GDI. The object owns its handles: MoveTo hands them over, CopyFrom
 * duplicates the pixels, and the conversions build a second bitmap before giving up the first.
 */
#include "QorBitmap.h"

#include <cstring>
#include <new>

#include "QorDraw.h"

CQorBitmap::CQorBitmap()
    : m_hDC(nullptr), m_bm{}, m_hBitmap(nullptr), m_hOldBitmap(nullptr), m_pBits(nullptr), m_pAlpha(nullptr)
{
}

CQorBitmap::~CQorBitmap() { Destroy(); }

HRESULT CQorBitmap::CreateSized(HDC ref, int width, int height, BOOL copy, BOOL dib, BOOL fillKey, int bpp)
{
    RECT r{0, 0, width, height};
    return Create(ref, r, copy, dib, fillKey, bpp);
}

HRESULT CQorBitmap::Create(HDC ref, const RECT& rect, BOOL copy, BOOL dib, BOOL fillKey, int bpp)
{
    // The old contents go first, even if the creation then fails, so ref must not be this object's
    // own context.
    Destroy();
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    m_hDC = CreateCompatibleDC(ref);
    if (m_hDC) {
        if (dib) {
            if (bpp != 16 && bpp != 24 && bpp != 32) {
                int depth = QorDisplayDepth();
                // Any other bpp means that the display decides: a 32-bit display gets a 24-bit
                // bitmap. A depth of 8 gives 0, so no bitmap is made and the call ends in
                // E_OUTOFMEMORY.
                bpp = depth == 16 ? 16 : (depth == 24 || depth == 32) ? 24 : 0;
            }
            if (bpp == 16)
                m_hBitmap = CreateDib16(width, height);
            else if (bpp == 24)
                m_hBitmap = CreateDib24(width, height);
            else if (bpp == 32)
                m_hBitmap = CreateDib32(width, height);
        } else {
            // Made from ref and not from m_hDC, because a new memory context holds a monochrome
            // bitmap and a compatible one would be monochrome too.
            m_hBitmap = CreateCompatibleBitmap(ref, width, height);
        }
    }
    if (m_hBitmap) {
        m_hOldBitmap = SelectObject(m_hDC, m_hBitmap);
        if (m_hOldBitmap && GetObjectW(m_hBitmap, sizeof(BITMAP), &m_bm) == (int)sizeof(BITMAP)) {
            // GetObject reports null bits for a device-dependent bitmap, and that null later sends
            // GetPixel and SetPixel through GDI.
            m_pBits = static_cast<BYTE*>(m_bm.bmBits);
            if (copy) {
                // A copy covers the whole image, so fillKey counts only when copy is off.
                BitBlt(m_hDC, 0, 0, width, height, ref, rect.left, rect.top, SRCCOPY);
            } else if (fillKey) {
                RECT all{0, 0, width, height};
                QorFillRect(m_hDC, all, QOR_COLORKEY);
            }
            return S_OK;
        }
    }
    Destroy();
    return E_OUTOFMEMORY;
}

// Puts the replaced objects back before deleting its own, since GDI objects should not be deleted
// while selected into a context. All fields are reset, so a second call finds nothing to release.
void CQorBitmap::Destroy()
{
    static const int order[] = {2, 0, 1};
    for (int i : order) {
        QorSelectedObject& s = m_slots[i];
        if (m_hDC && s.replaced) SelectObject(m_hDC, s.replaced);
        if (s.owned) DeleteObject(s.owned);
        s = QorSelectedObject{};
    }
    if (m_hDC && m_hOldBitmap) SelectObject(m_hDC, m_hOldBitmap);
    if (m_hDC) DeleteDC(m_hDC);
    if (m_hBitmap) DeleteObject(m_hBitmap);
    delete[] m_pAlpha;
    m_hDC = nullptr;
    m_hBitmap = nullptr;
    m_hOldBitmap = nullptr;
    m_pAlpha = nullptr;
    m_pBits = nullptr;
    m_bm = BITMAP{};
}

namespace {

HBITMAP MakeDib(HDC dc, int width, int height, int bpp, BYTE** bits_out)
{
    if (!dc) return nullptr;
    // The three masks must follow the header directly, where GDI looks for them under
    // BI_BITFIELDS.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = width;
    info.h.biHeight = height;  // positive: bottom-up rows
    info.h.biPlanes = 1;
    info.h.biBitCount = (WORD)bpp;
    if (bpp == 16) {
        info.h.biCompression = BI_BITFIELDS;
        info.h.biClrUsed = 3;
        info.h.biClrImportant = 3;
        // Red, green and blue masks for 5-6-5 pixels. Without them a 16-bit bitmap would be taken
        // as 5-5-5, and the shifts in GetPixel and SetPixel would not match.
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
    } else {
        info.h.biCompression = BI_RGB;
        info.h.biSizeImage = (DWORD)width * (DWORD)height * (DWORD)(bpp / 8);
        if (bpp == 24) info.h.biXPelsPerMeter = info.h.biYPelsPerMeter = 3780;
    }
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bits belong to the bitmap and go with it, so they are never freed on their own. On
    // failure the caller's pointer is left alone.
    if (b) *bits_out = static_cast<BYTE*>(bits);
    return b;
}

}  // namespace

HBITMAP CQorBitmap::CreateDib16(int width, int height) { return MakeDib(m_hDC, width, height, 16, &m_pBits); }
HBITMAP CQorBitmap::CreateDib24(int width, int height) { return MakeDib(m_hDC, width, height, 24, &m_pBits); }
HBITMAP CQorBitmap::CreateDib32(int width, int height) { return MakeDib(m_hDC, width, height, 32, &m_pBits); }

// Allocates a plane only if there is none, but resets its values either way, so earlier alpha is
// lost. The default of 255 equals what GetAlpha answers without a plane.
HRESULT CQorBitmap::CreateAlpha(BOOL clear)
{
    if (!m_hDC) return E_INVALIDARG;
    size_t size = (size_t)m_bm.bmWidth * m_bm.bmHeight;
    if (!m_pAlpha) {
        // An empty image still gets one byte, so a non-null pointer reliably means that a plane
        // exists.
        m_pAlpha = new (std::nothrow) BYTE[size ? size : 1];
        if (!m_pAlpha) return E_OUTOFMEMORY;
    }
    memset(m_pAlpha, clear ? 0 : 255, size);
    return S_OK;
}

// Resets an existing plane only; unlike CreateAlpha it refuses when there is none.
HRESULT CQorBitmap::FillAlpha(BOOL clear)
{
    if (!m_hDC || !m_pAlpha) return E_INVALIDARG;
    memset(m_pAlpha, clear ? 0 : 255, (size_t)m_bm.bmWidth * m_bm.bmHeight);
    return S_OK;
}

BYTE CQorBitmap::GetAlpha(int x, int y) const
{
    if (!m_pAlpha || !Inside(x, y)) return 255;
    return AlphaRow(y)[x];
}

HRESULT CQorBitmap::SetAlpha(int x, int y, BYTE value)
{
    if (!m_pAlpha || !Inside(x, y)) return E_INVALIDARG;
    AlphaRow(y)[x] = value;
    return S_OK;
}

HRESULT CQorBitmap::FillAlphaRect(const RECT& rect, BYTE alpha)
{
    if (!m_hDC) return E_INVALIDARG;
    // The plane is only written inside the image: a rectangle starting above or left of it, or
    // ending below it, is refused.
    if (rect.left < 0 || rect.top < 0 || rect.bottom > m_bm.bmHeight) return E_INVALIDARG;
    if (!m_pAlpha) {
        // A new plane starts at 255, so pixels outside the rectangle keep the alpha they had
        // without a plane.
        HRESULT hr = CreateAlpha(FALSE);
        if (FAILED(hr)) return hr;
    }
    // The right edge is clipped where the other edges are refused: columns 5 to 200 on an image
    // 100 wide write 5 to 99.
    int right = rect.right < m_bm.bmWidth ? rect.right : m_bm.bmWidth;
    for (int y = rect.bottom - 1; y >= rect.top; --y)
        for (int x = rect.left; x < right; ++x) AlphaRow(y)[x] = alpha;
    return S_OK;
}

COLORREF CQorBitmap::GetPixel(int x, int y) const
{
    if (!m_hDC) return 0;
    // A position outside the image reads as the color key instead of failing.
    if (!Inside(x, y)) return QOR_COLORKEY;
    if (!m_pBits) return ::GetPixel(m_hDC, x, y);
    const BYTE* row = Row(y);
    if (m_bm.bmBitsPixel == 24 || m_bm.bmBitsPixel == 32) {
        const BYTE* p = row + x * (m_bm.bmBitsPixel / 8);
        // The bytes in memory run blue, green, red, the reverse of RGB's arguments.
        return RGB(p[2], p[1], p[0]);
    }
    WORD w;
    memcpy(&w, row + x * 2, 2);
    // Widens 5-6-5 by shifting, which leaves the low bits zero: white, 0xFFFF, comes back as
    // RGB(248, 252, 248), so a color may not survive a round trip exactly.
    return RGB((w >> 8) & 0xF8, (w >> 3) & 0xFC, (w & 0x1F) << 3);
}

HRESULT CQorBitmap::SetPixel(int x, int y, COLORREF c)
{
    if (!m_hDC) return E_INVALIDARG;
    // Drawing outside the image is dropped and counts as success, whereas SetAlpha reports an
    // error there.
    if (!Inside(x, y)) return S_OK;
    if (!m_pBits) {
        ::SetPixel(m_hDC, x, y, c);
        return S_OK;
    }
    BYTE* row = Row(y);
    if (m_bm.bmBitsPixel == 24 || m_bm.bmBitsPixel == 32) {
        BYTE* p = row + x * (m_bm.bmBitsPixel / 8);
        p[0] = (BYTE)((c >> 16) & 0xFF);
        p[1] = (BYTE)((c >> 8) & 0xFF);
        p[2] = (BYTE)(c & 0xFF);
        if (m_bm.bmBitsPixel == 32) p[3] = 0;
        return S_OK;
    }
    // A COLORREF holds red in its low byte. The red term also carries green and blue bits upwards,
    // and the final mask cuts them off: yellow, 0x00FFFF, gives 0xF800 | 0x07E0 = 0xFFE0.
    WORD w = (WORD)((((c >> 3) << 11) | (((c >> 10) & 0x3F) << 5) | ((c >> 19) & 0x1F)) & 0xFFFF);
    memcpy(row + x * 2, &w, 2);
    return S_OK;
}

HRESULT CQorBitmap::FillRect(const RECT& rect, COLORREF color)
{
    if (!m_hDC) return E_INVALIDARG;
    return QorFillRect(m_hDC, rect, color);
}

HRESULT CQorBitmap::SetAlphaFromMask(const CQorBitmap& mask)
{
    if (!m_hDC || !mask.m_pBits || mask.Width() != Width() || mask.Height() != Height()) return E_INVALIDARG;
    if (!m_pAlpha) {
        HRESULT hr = CreateAlpha(FALSE);
        if (FAILED(hr)) return hr;
    }
    // Takes the green byte of each mask pixel, so the mask is meant to be grey. White gives 255
    // from a 24-bit mask, but 252 from a 16-bit one.
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x) AlphaRow(y)[x] = (BYTE)((mask.GetPixel(x, y) >> 8) & 0xFF);
    return S_OK;
}

HRESULT CQorBitmap::ConvertDepth(int bpp)
{
    if (!m_hDC || (bpp != 16 && bpp != 24)) return E_INVALIDARG;
    if (Depth() == bpp) return S_OK;
    CQorBitmap next;
    // Builds the new bitmap apart, so a failure up to here leaves this one unchanged. The blit
    // inside Create does the color conversion.
    HRESULT hr = next.CreateSized(m_hDC, Width(), Height(), TRUE, m_pBits != nullptr, FALSE, bpp);
    if (FAILED(hr)) return hr;
    if (m_pAlpha) {
        // Has to run before Destroy, because it still reads this object's pixels and alpha.
        hr = QorMergeAlphaRect(&next, 0, 0, Width(), Height(), this, 0, 0, FALSE);
        if (FAILED(hr)) return hr;
    }
    Destroy();
    return next.MoveTo(*this);
}

// Afterwards the pixels can be reached through m_pBits. When a conversion was needed, the context
// and bitmap are new ones, so handles taken earlier are no longer valid.
HRESULT CQorBitmap::EnsureDib()
{
    if (!m_hDC) return E_INVALIDARG;
    if (m_pBits) return S_OK;
    CQorBitmap next;
    HRESULT hr = next.CreateSized(m_hDC, Width(), Height(), TRUE, TRUE, FALSE, Depth());
    if (FAILED(hr)) return hr;
    Destroy();
    return next.MoveTo(*this);
}

HRESULT CQorBitmap::MoveTo(CQorBitmap& target)
{
    if (&target == this) return S_OK;
    target.Destroy();
    target.m_hDC = m_hDC;
    target.m_bm = m_bm;
    target.m_hBitmap = m_hBitmap;
    target.m_hOldBitmap = m_hOldBitmap;
    target.m_pBits = m_pBits;
    target.m_pAlpha = m_pAlpha;
    // The slots move too, and each source slot is cleared. If a handle stayed in both objects,
    // both destructors would release it.
    for (int i = 0; i < 3; ++i) {
        target.m_slots[i] = m_slots[i];
        m_slots[i] = QorSelectedObject{};
    }
    m_hDC = nullptr;
    m_bm = BITMAP{};
    m_hBitmap = nullptr;
    m_hOldBitmap = nullptr;
    m_pBits = nullptr;
    m_pAlpha = nullptr;
    return S_OK;
}

HRESULT CQorBitmap::CopyFrom(const CQorBitmap& from)
{
    if (&from == this) return S_OK;
    // The old contents are gone before the source is checked, so each failure leaves this object
    // empty.
    Destroy();
    if (!from.m_pBits) return E_INVALIDARG;
    // Equal stride and depth are required because the copy below takes the rows as one block,
    // padding included.
    if (FAILED(CreateSized(nullptr, from.Width(), from.Height(), FALSE, TRUE, FALSE, from.Depth())) || !m_pBits ||
        Stride() != from.Stride() || Depth() != from.Depth() || (from.m_pAlpha && FAILED(CreateAlpha(FALSE)))) {
        Destroy();
        return E_OUTOFMEMORY;
    }
    std::memcpy(m_pBits, from.m_pBits, size_t(from.Stride()) * from.Height());
    if (from.m_pAlpha) std::memcpy(m_pAlpha, from.m_pAlpha, size_t(from.Width()) * from.Height());
    return S_OK;
}

bool CQorBitmap::SamePixels(const CQorBitmap& other) const
{
    // Two empty bitmaps are equal; an empty one never equals a filled one.
    if (IsEmpty() || other.IsEmpty()) return IsEmpty() && other.IsEmpty();
    // Bitmaps without direct bits never compare equal. The negations compare only whether a plane
    // exists, so a plane full of 255 still differs from having none.
    if (Width() != other.Width() || Height() != other.Height() || Depth() != other.Depth() ||
        Stride() != other.Stride() || !m_pBits || !other.m_pBits || !m_pAlpha != !other.m_pAlpha)
        return false;
    if (std::memcmp(m_pBits, other.m_pBits, size_t(Stride()) * Height()) != 0) return false;
    return !m_pAlpha || std::memcmp(m_pAlpha, other.m_pAlpha, size_t(Width()) * Height()) == 0;
}

int QorDisplayDepth()
{
    // Queried once and kept for the life of the process, so a later change of display mode goes
    // unseen. If the query fails, 16 is assumed.
    static const int depth = [] {
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm)) return 16;
        return (int)dm.dmBitsPerPel;
    }();
    return depth;
}
