#include "QorBitmapLoad.h"

#include "QorDraw.h"

namespace {

// Created on the first load and kept for the life of the process.
IImagingFactory* g_factory = nullptr;

}  // namespace

HRESULT QorBitmapLoadGif(CQorBitmap* bitmap, UINT id, HWND window, HINSTANCE module, BOOL keepDib)
{
    if (!bitmap || id == 0 || !window || !module) return E_INVALIDARG;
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

    IImage* image = nullptr;
    HRESULT hr = g_factory->CreateImageFromBuffer(LockResource(data), size, BufferDisposalFlagNone, &image);
    if (SUCCEEDED(hr)) {
        ImageInfo info;
        hr = image->GetImageInfo(&info);
        if (SUCCEEDED(hr))
            hr = QorBitmapDrawDecodedImage(bitmap, window, keepDib, int(info.Width), int(info.Height), info.PixelFormat,
                                           image);
    }
    if (image) image->Release();
    return hr;
}

HRESULT QorBitmapDrawDecodedImage(CQorBitmap* bitmap, HWND window, BOOL keepDib, int width, int height,
                                  PixelFormat format, IImage* image)
{
    if (!bitmap || !image || width <= 0 || height <= 0) return E_INVALIDARG;
    const bool hasAlpha = (format & PixelFormatAlpha) != 0;

    HDC screen = GetDC(window);
    HRESULT hr = bitmap->CreateSized(screen, width, height, FALSE, keepDib || hasAlpha, FALSE, 24);
    ReleaseDC(window, screen);
    if (FAILED(hr)) return hr;

    const RECT whole{0, 0, width, height};
    hr = QorFillRect(bitmap->m_hDC, whole, 0);
    if (SUCCEEDED(hr)) hr = image->Draw(bitmap->m_hDC, &whole, nullptr);
    if (SUCCEEDED(hr) && hasAlpha) {
        CQorBitmap white;
        hr = white.CreateSized(bitmap->m_hDC, width, height, FALSE, TRUE, FALSE, 24);
        if (SUCCEEDED(hr)) hr = QorFillRect(white.m_hDC, whole, 0xFFFFFF);
        if (SUCCEEDED(hr)) hr = image->Draw(white.m_hDC, &whole, nullptr);
        if (SUCCEEDED(hr)) hr = QorBitmapAlphaFromBlackWhite(bitmap, &white);
    }
    if (SUCCEEDED(hr) && QorDisplayDepth() == 16) hr = bitmap->ConvertDepth(16);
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
