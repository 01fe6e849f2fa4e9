// Shared set-up of the skin image tests: a temporary device with its own device server, a
// window to load pictures for, and the pictures of this test program's resources.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include <imaging.h>

#include "QorBitmap.h"
#include "QorBitmapLoad.h"
#include "QorDraw.h"
#include "SkinTestIds.h"
#include "plat/server.h"
#include "device_test.h"

namespace skintest {

class SkinTest : public plat::testing::DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"SkinTestWindow";
        ASSERT_NE(0, RegisterClassW(&wc));
        window_ = CreateWindowExW(0, u"SkinTestWindow", u"Skin", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window_);
        module_ = GetModuleHandleW(nullptr);
    }
    void TearDown() override
    {
        if (window_) DestroyWindow(window_);
        UnregisterClassW(u"SkinTestWindow", nullptr);
        DeviceTest::TearDown();
    }

    HWND window_ = nullptr;
    HINSTANCE module_ = nullptr;
};

// The straight RGBA pixels (top row first) of a PNG resource of this program, decoded on its
// own, to compare loaded bitmaps with.
inline std::vector<uint8_t> ResourceRgba(UINT id, int* width, int* height)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC r = FindResourceW(self, MAKEINTRESOURCEW(id), u"GIF");
    if (!r) return {};
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, LockResource(LoadResource(self, r)), SizeofResource(self, r)))
        return {};
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(size_t(img.width) * img.height * 4);
    if (!png_image_finish_read(&img, nullptr, px.data(), int(img.width * 4), nullptr)) return {};
    *width = int(img.width);
    *height = int(img.height);
    return px;
}

// A picture resource of this program as one drawing of the whole picture makes it: drawn on
// black (and on white for its alpha) into 24-bit DIBs, then at the display's depth when it is 16
// bits. `alpha` tells whether it has alpha.
inline HRESULT LoadWhole(CQorBitmap* b, UINT id, bool* alpha)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC r = FindResourceW(self, MAKEINTRESOURCEW(id), u"GIF");
    IImagingFactory* factory = nullptr;
    if (!r || FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&factory))))
        return E_FAIL;
    IImage* image = nullptr;
    HRESULT hr = factory->CreateImageFromBuffer(LockResource(LoadResource(self, r)), SizeofResource(self, r),
                                                BufferDisposalFlagNone, &image);
    factory->Release();
    ImageInfo info{};
    if (SUCCEEDED(hr)) hr = image->GetImageInfo(&info);
    const int w = int(info.Width), h = int(info.Height);
    const RECT all{0, 0, w, h};
    *alpha = (info.PixelFormat & PixelFormatAlpha) != 0;
    if (SUCCEEDED(hr)) hr = b->CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 24);
    if (SUCCEEDED(hr)) hr = QorFillRect(b->GetDC(), all, 0);
    if (SUCCEEDED(hr)) hr = image->Draw(b->GetDC(), &all, nullptr);
    if (SUCCEEDED(hr) && *alpha) {
        CQorBitmap white;
        hr = white.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 24);
        if (SUCCEEDED(hr)) hr = QorFillRect(white.GetDC(), all, 0xFFFFFF);
        if (SUCCEEDED(hr)) hr = image->Draw(white.GetDC(), &all, nullptr);
        if (SUCCEEDED(hr)) hr = QorBitmapAlphaFromBlackWhite(b, &white);
    }
    if (SUCCEEDED(hr) && QorDisplayDepth() == 16) hr = b->ConvertDepth(16);
    if (image) image->Release();
    return hr;
}

// Where two bitmaps differ first ("" when they are the same: size, depth, pixels and alpha).
inline std::string FirstDifference(const CQorBitmap& a, const CQorBitmap& b)
{
    if (a.SamePixels(b)) return "";
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Depth() != b.Depth() || !a.Alpha() != !b.Alpha())
        return "size, depth or alpha plane";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y) || a.GetAlpha(x, y) != b.GetAlpha(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "padding";
}

// A COLORREF as a 16-bit display stores it.
inline COLORREF As565(COLORREF c) { return RGB(GetRValue(c) & 0xF8, GetGValue(c) & 0xFC, GetBValue(c) & 0xF8); }

}  // namespace skintest
