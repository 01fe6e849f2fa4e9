#include "QorBitmapLoad.h"

#include <algorithm>

#include "QorBitmapTransform.h"
#include "QorDraw.h"

namespace {

// Created on the first load and kept for the life of the process.
IImagingFactory* g_factory = nullptr;

// Pictures are drawn, given their alpha and depth, a band of rows of about this many pixels at
// a time, so that a large one never exists whole at 24 bits on black and on white.
constexpr int kBandPixels = 1 << 15;

// The image of the "GIF" resource `id` and what it says of itself.
HRESULT OpenResourceImage(UINT id, HINSTANCE module, IImage** image, ImageInfo* info)
{
    *image = nullptr;
    if (!g_factory) {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(hr)) return hr;
        CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&g_factory));
        if (!g_factory) return E_OUTOFMEMORY;
    }
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), u"GIF");
    if (!res) return E_OUTOFMEMORY;
    HGLOBAL data = LoadResource(module, res);
    if (!data) return E_OUTOFMEMORY;
    const DWORD size = SizeofResource(module, res);
    HRESULT hr = g_factory->CreateImageFromBuffer(LockResource(data), size, BufferDisposalFlagNone, image);
    if (SUCCEEDED(hr)) hr = (*image)->GetImageInfo(info);
    if (FAILED(hr) && *image) {
        (*image)->Release();
        *image = nullptr;
    }
    return hr;
}

// The depth of a loaded picture held as a DIB: the display's when it is 16 bits, else 24.
int LoadedDibDepth() { return QorDisplayDepth() == 16 ? 16 : 24; }

// `band` becomes rows [top, top + rows) of `image` (width x height) as the whole picture is
// loaded: drawn on black (and on white for its alpha) into 24-bit DIBs, then at the loaded depth.
HRESULT DrawBand(CQorBitmap* band, HDC ref, IImage* image, int width, int height, int top, int rows, bool alpha)
{
    HRESULT hr = band->CreateSized(ref, width, rows, FALSE, TRUE, FALSE, 24);
    if (FAILED(hr)) return hr;
    const RECT area{0, 0, width, rows};
    // Only the band's rows of the whole picture land on it.
    const RECT placed{0, -top, width, height - top};
    hr = QorFillRect(band->m_hDC, area, 0);
    if (SUCCEEDED(hr)) hr = image->Draw(band->m_hDC, &placed, nullptr);
    if (SUCCEEDED(hr) && alpha) {
        CQorBitmap white;
        hr = white.CreateSized(band->m_hDC, width, rows, FALSE, TRUE, FALSE, 24);
        if (SUCCEEDED(hr)) hr = QorFillRect(white.m_hDC, area, 0xFFFFFF);
        if (SUCCEEDED(hr)) hr = image->Draw(white.m_hDC, &placed, nullptr);
        if (SUCCEEDED(hr)) hr = QorBitmapAlphaFromBlackWhite(band, &white);
    }
    if (SUCCEEDED(hr)) hr = band->ConvertDepth(LoadedDibDepth());
    return hr;
}

// Copies `band`'s pixels and alpha into `bitmap` (as wide, as deep) from row `top` down.
void PutBand(CQorBitmap* bitmap, const CQorBitmap& band, int top)
{
    const size_t bytes = size_t(band.Stride());
    for (int y = 0; y < band.Height(); ++y) {
        std::copy(band.Row(y), band.Row(y) + bytes, bitmap->Row(top + y));
        if (band.Alpha() && bitmap->Alpha())
            std::copy(band.AlphaRow(y), band.AlphaRow(y) + band.Width(), bitmap->AlphaRow(top + y));
    }
}

// The rows of a band: about kBandPixels pixels, a whole number of `per` rows.
int BandRows(int width, int per) { return std::max(1, kBandPixels / width / per) * per; }

// `bitmap` becomes `image` (width x height) in a DIB at the loaded depth, drawn a band of rows
// at a time and, for another size (`per` picture rows to each of its rows), each band scaled
// alone: as the whole picture scaled when both sizes are whole multiples of it.
HRESULT DrawInBands(CQorBitmap* bitmap, HWND window, IImage* image, int width, int height, bool alpha, int scaledWidth,
                    int scaledHeight)
{
    const int per = height / scaledHeight, step = BandRows(width, per);
    const bool scaled = scaledWidth != width || scaledHeight != height;
    HDC screen = GetDC(window);
    HRESULT hr = bitmap->CreateSized(screen, scaledWidth, scaledHeight, FALSE, TRUE, FALSE, LoadedDibDepth());
    ReleaseDC(window, screen);
    if (SUCCEEDED(hr) && alpha) hr = bitmap->CreateAlpha(FALSE);
    for (int top = 0; SUCCEEDED(hr) && top < height; top += step) {
        const int rows = std::min(step, height - top);
        CQorBitmap band, small;
        hr = DrawBand(&band, bitmap->m_hDC, image, width, height, top, rows, alpha);
        if (SUCCEEDED(hr) && scaled) hr = QorBitmapScale(&band, &small, scaledWidth, rows / per, FALSE, 0);
        if (SUCCEEDED(hr)) PutBand(bitmap, scaled ? small : band, top / per);
    }
    if (FAILED(hr)) bitmap->Destroy();
    return hr;
}

}  // namespace

HRESULT QorBitmapLoadGif(CQorBitmap* bitmap, UINT id, HWND window, HINSTANCE module, BOOL keepDib)
{
    if (!bitmap || id == 0 || !window || !module) return E_INVALIDARG;
    IImage* image = nullptr;
    ImageInfo info;
    HRESULT hr = OpenResourceImage(id, module, &image, &info);
    if (SUCCEEDED(hr))
        hr = QorBitmapDrawDecodedImage(bitmap, window, keepDib, int(info.Width), int(info.Height), info.PixelFormat,
                                       image);
    if (image) image->Release();
    return hr;
}

HRESULT QorBitmapLoadGifScaled(CQorBitmap* bitmap, UINT id, HWND window, HINSTANCE module, int width, int height)
{
    if (!bitmap || id == 0 || !window || !module || width <= 0 || height <= 0) return E_INVALIDARG;
    IImage* image = nullptr;
    ImageInfo info;
    HRESULT hr = OpenResourceImage(id, module, &image, &info);
    if (FAILED(hr)) return hr;
    const int W = int(info.Width), H = int(info.Height);
    const bool alpha = (info.PixelFormat & PixelFormatAlpha) != 0;
    if (W == width && H == height) {
        hr = QorBitmapDrawDecodedImage(bitmap, window, TRUE, W, H, info.PixelFormat, image);
    } else if (W % width != 0 || H % height != 0) {
        // Not whole multiples: scaled from the whole picture.
        CQorBitmap whole;
        hr = QorBitmapDrawDecodedImage(&whole, window, TRUE, W, H, info.PixelFormat, image);
        if (SUCCEEDED(hr)) hr = QorBitmapScale(&whole, bitmap, width, height, FALSE, 0);
    } else {
        hr = DrawInBands(bitmap, window, image, W, H, alpha, width, height);
    }
    image->Release();
    return hr;
}

HRESULT QorBitmapDrawDecodedImage(CQorBitmap* bitmap, HWND window, BOOL keepDib, int width, int height,
                                  PixelFormat format, IImage* image)
{
    if (!bitmap || !image || width <= 0 || height <= 0) return E_INVALIDARG;
    const bool hasAlpha = (format & PixelFormatAlpha) != 0;
    if ((keepDib || hasAlpha) && BandRows(width, 1) < height)
        return DrawInBands(bitmap, window, image, width, height, hasAlpha, width, height);

    HDC screen = GetDC(window);
    HRESULT hr = S_OK;
    if (keepDib || hasAlpha) {
        hr = DrawBand(bitmap, screen, image, width, height, 0, height, hasAlpha);
    } else {
        hr = bitmap->CreateSized(screen, width, height, FALSE, FALSE, FALSE, 24);
        const RECT whole{0, 0, width, height};
        if (SUCCEEDED(hr)) hr = QorFillRect(bitmap->m_hDC, whole, 0);
        if (SUCCEEDED(hr)) hr = image->Draw(bitmap->m_hDC, &whole, nullptr);
        if (SUCCEEDED(hr) && QorDisplayDepth() == 16) hr = bitmap->ConvertDepth(16);
    }
    ReleaseDC(window, screen);
    return hr;
}

HRESULT QorBitmapAlphaFromBlackWhite(CQorBitmap* black, CQorBitmap* white)
{
    if (!black || !white || !black->m_hDC || !white->m_hDC || !black->m_pBits || !white->m_pBits) return E_INVALIDARG;
    const int w = black->Width(), h = black->Height();
    if (w != white->Width() || h != white->Height() || black->Depth() != white->Depth() || black->Depth() != 24)
        return E_INVALIDARG;
    HRESULT hr = black->CreateAlpha(FALSE);
    if (FAILED(hr)) return hr;
    // Drawn on black a pixel of colour C and alpha a gives C * a / 255, on white
    // C * a / 255 + 255 - a: the difference gives a, and the black result scaled back gives C.
    for (int row = 0; row < h; ++row) {
        BYTE* k = black->m_pBits + size_t(row) * black->Stride();
        const BYTE* wp = white->m_pBits + size_t(row) * white->Stride();
        BYTE* alpha = black->m_pAlpha + size_t(row) * w;
        for (int x = 0; x < w; ++x, k += 3, wp += 3) {
            if (k[0] == wp[0] && k[1] == wp[1] && k[2] == wp[2]) continue;  // opaque: alpha 255, colour kept
            uint16_t a[3];
            for (int c = 0; c < 3; ++c) a[c] = uint16_t(k[c] - wp[c] + 255);
            alpha[x] = BYTE(a[1]);
            for (int c = 0; c < 3; ++c)
                if (a[c] != 0) k[c] = BYTE(k[c] * 255 / a[c]);
        }
    }
    return S_OK;
}

HRESULT CQorBitmap::LoadGif(UINT id, HWND window, HINSTANCE module, BOOL keepDib)
{
    return QorBitmapLoadGif(this, id, window, module, keepDib);
}

HRESULT CQorBitmap::DrawDecodedImage(HWND window, BOOL keepDib, int width, int height, UINT format, IImage* image)
{
    return QorBitmapDrawDecodedImage(this, window, keepDib, width, height, format, image);
}

HRESULT CQorBitmap::AlphaFromBlackWhite(CQorBitmap& white) { return QorBitmapAlphaFromBlackWhite(this, &white); }
