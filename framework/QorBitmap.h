// Off-screen image: a memory DC with one bitmap (a DIB section whose pixels the framework reads
// and writes, or a display-compatible bitmap only GDI can touch) and an optional alpha plane.
#pragma once

#include <windows.h>

// The transparent colour of skin images; as a text colour it keeps the DC's colour; the answer of
// CQorBitmap::GetPixel outside the image.
#define QOR_COLORKEY ((COLORREF)0xF800F8)
// No pen or no fill for QorRoundRect.
#define QOR_NOCOLOR ((COLORREF)0xFF04FF)

// A GDI object owned by a bitmap and selected into its DC, with the object it replaced there.
struct QorSelectedObject {
    HGDIOBJ owned = nullptr;
    HGDIOBJ replaced = nullptr;
};

class CQorBitmap {
public:
    CQorBitmap();
    virtual ~CQorBitmap();
    CQorBitmap(const CQorBitmap&) = delete;
    CQorBitmap& operator=(const CQorBitmap&) = delete;

    // Makes the bitmap of the rectangle's size on a memory DC compatible with `ref`. With `dib`,
    // bpp 16, 24 or 32 gives a DIB of that depth and any other value the display-depth DIB;
    // without it a compatible bitmap. `copy` copies ref's pixels at the rectangle's top-left,
    // otherwise `fillKey` fills the bitmap with QOR_COLORKEY. 0, or E_OUTOFMEMORY (left empty).
    HRESULT Create(HDC ref, const RECT& rect, BOOL copy, BOOL dib, BOOL fillKey, int bpp);
    HRESULT CreateSized(HDC ref, int width, int height, BOOL copy, BOOL dib, BOOL fillKey, int bpp);
    void Destroy();

    // Alpha plane: width x height bytes, rows bottom-up like the pixel rows.
    HRESULT CreateAlpha(BOOL clear);  // makes the plane when missing, then 255 (or 0 with clear)
    HRESULT FillAlpha(BOOL clear);
    BYTE GetAlpha(int x, int y) const;  // 255 without a plane or outside
    HRESULT SetAlpha(int x, int y, BYTE value);
    HRESULT FillAlphaRect(const RECT& rect, BYTE alpha);
    HRESULT SetAlphaFromMask(const CQorBitmap& mask);  // green channel of the mask

    COLORREF GetPixel(int x, int y) const;  // 0 when empty, QOR_COLORKEY outside
    HRESULT SetPixel(int x, int y, COLORREF color);
    HRESULT FillRect(const RECT& rect, COLORREF color);

    HRESULT ConvertDepth(int bpp);  // 16 or 24; pixels and alpha kept
    HRESULT EnsureDib();            // a compatible bitmap becomes a DIB of its size and depth
    HRESULT MoveTo(CQorBitmap& target);
    // A DIB of `from`'s size and depth with its pixels and alpha; E_INVALIDARG when `from` has no
    // pixels the framework can read, E_OUTOFMEMORY (left empty).
    HRESULT CopyFrom(const CQorBitmap& from);
    // The same size, depth, pixels and alpha (two empty bitmaps are the same).
    bool SamePixels(const CQorBitmap& other) const;

    // Skin images (QorBitmapLoad.cpp) and transforms (QorBitmapTransform.cpp); the free
    // functions of those files take the bitmap as their first argument.
    HRESULT LoadGif(UINT id, HWND window, HINSTANCE module, BOOL keepDib);
    HRESULT DrawDecodedImage(HWND window, BOOL keepDib, int width, int height, UINT format, struct IImage* image);
    HRESULT AlphaFromBlackWhite(CQorBitmap& white);
    HRESULT CreateReflection(CQorBitmap& source);
    HRESULT FlipHorizontal();
    HRESULT Scale(CQorBitmap& dest, int width, int height, BOOL useKey, COLORREF key);

    // DIB sections on this object's DC (bottom-up); store the bits address. Null without a DC.
    HBITMAP CreateDib16(int width, int height);
    HBITMAP CreateDib24(int width, int height);
    HBITMAP CreateDib32(int width, int height);

    bool IsEmpty() const { return m_hDC == nullptr; }
    HDC GetDC() const { return m_hDC; }
    int Width() const { return m_bm.bmWidth; }
    int Height() const { return m_bm.bmHeight; }
    int Stride() const { return m_bm.bmWidthBytes; }
    int Depth() const { return m_bm.bmBitsPixel; }
    BYTE* Bits() const { return m_pBits; }
    BYTE* Alpha() const { return m_pAlpha; }
    // Start of image row y in the DIB bits (rows are stored bottom-up).
    BYTE* Row(int y) const { return m_pBits + (size_t)(m_bm.bmHeight - 1 - y) * m_bm.bmWidthBytes; }
    BYTE* AlphaRow(int y) const { return m_pAlpha + (size_t)(m_bm.bmHeight - 1 - y) * m_bm.bmWidth; }

    HDC m_hDC;
    BITMAP m_bm;
    HBITMAP m_hBitmap;
    HGDIOBJ m_hOldBitmap;
    BYTE* m_pBits;
    BYTE* m_pAlpha;
    QorSelectedObject m_slots[3];

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_bm.bmWidth && y < m_bm.bmHeight; }
};

// The display's bits per pixel, read once and kept for the process (16 when unknown).
int QorDisplayDepth();
