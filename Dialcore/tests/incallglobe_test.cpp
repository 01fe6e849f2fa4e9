// The incoming-call window's globe: not decoded when Dialcore starts, but when a call's screen
// first draws it.
#include <gtest/gtest.h>
#include <windows.h>

#include "skin_screen_test.h"
#include "CheekGuardWnd.h"
#include "DialcoreSkin.h"
#include "QorColorScheme.h"
#include "QorSkinPainter.h"

namespace {

class InCallGlobeTest : public skinscreen::SkinScreenTest {
protected:
    void TearDown() override
    {
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
};

TEST_F(InCallGlobeTest, DecodedWhenTheScreenFirstDrawsIt)
{
    StartDevice("qvga");
    QorSetSkinProgram(&DialcoreSkin);
    CQorSkinPainter painter;
    CQorBitmap buffer;
    ASSERT_EQ(S_OK, painter.SetWindow(GetDesktopWindow(), module_));
    ASSERT_EQ(S_OK, painter.Build());
    {
        CCheekGuardWnd window;
        // What Dialcore's start does with the window.
        window.SetSkin(&buffer, &painter, 0, 0);
        ASSERT_EQ(S_OK, window.LoadImages(window_, module_));
        ASSERT_EQ(1, window.Create(module_));
        Pump();
        EXPECT_FALSE(window.GlobeDecoded());

        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        HDC screenDc = GetDC(nullptr);
        ASSERT_EQ(S_OK, buffer.CreateSized(screenDc, W, H, FALSE, TRUE, FALSE, 0));
        ReleaseDC(nullptr, screenDc);
        const RECT screen{0, 0, W, H};
        window.DrawContent(&buffer, screen, screen);
        EXPECT_TRUE(window.GlobeDecoded());
        window.ShutDown();
        DestroyWindow(window.GetHwnd());
    }
}

}  // namespace
