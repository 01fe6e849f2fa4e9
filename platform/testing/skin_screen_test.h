// Screen tests in one process: a temporary device of a chosen screen size with its own device
// server, a window and this program's module, waiting until this thread's screens have painted,
// and screenshots of the framebuffer.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "golden.h"
#include "plat/device.h"
#include "plat/server.h"
#include "device_test.h"
#include "wait.h"

namespace skinscreen {

class SkinScreenTest : public plat::testing::DeviceTest {
protected:
    SkinScreenTest() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}
    void TearDown() override
    {
        StopServer();
        DeviceTest::TearDown();
    }

    // A device with the given screen ("qvga" or "vga") and a server for it.
    void StartDevice(const char* screen)
    {
        StopServer();
        plat::SetDeviceDir(device_.dir());
        ASSERT_NO_FATAL_FAILURE(DeviceTest::StartDevice({.screen = screen}));
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"SkinScreenRef";
        ASSERT_NE(0, RegisterClassW(&wc));
        window_ = CreateWindowExW(0, u"SkinScreenRef", u"Ref", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window_);
        module_ = GetModuleHandleW(nullptr);
    }
    void StopServer()
    {
        if (!ServerStarted()) return;
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
        UnregisterClassW(u"SkinScreenRef", nullptr);
        StopDevice();
    }

    // Dispatches this thread's messages until it is input-idle, after a round trip to the
    // server: what the server sent before (input, repaint requests, activation) has arrived.
    void Pump()
    {
        plat::ListWindows();
        if (!window_ || !plat::testing::WaitIdle(window_)) plat::testing::PumpMessages();
    }

    // The framebuffer as 8-bit RGB, top row first, through a screenshot file.
    std::vector<uint8_t> Screen(int* width, int* height)
    {
        const std::string file = device_.dir() + "/shot.png";
        std::string error;
        if (!plat::Screenshot(file, &error)) {
            ADD_FAILURE() << error;
            return {};
        }
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> rgb;
        if (png_image_begin_read_from_file(&img, file.c_str())) {
            img.format = PNG_FORMAT_RGB;
            rgb.resize(size_t(img.width) * img.height * 3);
            if (!png_image_finish_read(&img, nullptr, rgb.data(), int(img.width * 3), nullptr)) rgb.clear();
        }
        std::remove(file.c_str());
        *width = int(img.width);
        *height = int(img.height);
        return rgb;
    }
    ::testing::AssertionResult ScreenMatchesGolden(const std::string& golden)
    {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = Screen(&w, &h);
        if (rgb.empty()) return ::testing::AssertionFailure() << "no screenshot";
        return plat::testing::MatchesGoldenRgb(w, h, rgb, golden);
    }

    HWND window_ = nullptr;
    HINSTANCE module_ = nullptr;
};

// A COLORREF as a 16-bit display stores it.
inline COLORREF As565(COLORREF c) { return RGB(GetRValue(c) & 0xF8, GetGValue(c) & 0xFC, GetBValue(c) & 0xF8); }

}  // namespace skinscreen
