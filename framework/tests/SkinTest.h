// Shared set-up of the skin image tests: a temporary device with its own device server, a
// window to load pictures for, and the pictures of this test program's resources.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "QorBitmap.h"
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

// A COLORREF as a 16-bit display stores it.
inline COLORREF As565(COLORREF c) { return RGB(GetRValue(c) & 0xF8, GetGValue(c) & 0xFC, GetBValue(c) & 0xF8); }

}  // namespace skintest
