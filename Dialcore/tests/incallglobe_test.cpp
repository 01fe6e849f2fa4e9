// The incoming-call window's globe: not decoded when Dialcore starts, but when a call's screen
// first draws it.
#include <gtest/gtest.h>
#include <windows.h>

#include "QorColorScheme.h"
#include "incall_window_test.h"

namespace {

using InCallGlobeTest = incallwindow::InCallWindowTest;

TEST_F(InCallGlobeTest, DecodedWhenTheScreenFirstDrawsIt)
{
    CQorSkinPainter painter;
    CQorBitmap buffer;
    ASSERT_NO_FATAL_FAILURE(StartSkin(painter));
    {
        CCheekGuardWnd window;
        ASSERT_NO_FATAL_FAILURE(Make(window, buffer, painter));
        // Make has already loaded the window's images, created it and pumped its messages, and
        // none of that may decode the globe.
        EXPECT_FALSE(window.GlobeDecoded());

        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        HDC screenDc = GetDC(nullptr);
        // Make handed over only the buffer's address; it needs a bitmap of the screen's size
        // before DrawContent can draw into it.
        ASSERT_EQ(S_OK, buffer.CreateSized(screenDc, W, H, FALSE, TRUE, FALSE, 0));
        ReleaseDC(nullptr, screenDc);
        const RECT screen{0, 0, W, H};
        // Drawn by a direct call, so the result does not hang on a paint message arriving.
        window.DrawContent(&buffer, screen, screen);
        EXPECT_TRUE(window.GlobeDecoded());
        window.ShutDown();
        DestroyWindow(window.GetHwnd());
    }
}

}  // namespace
