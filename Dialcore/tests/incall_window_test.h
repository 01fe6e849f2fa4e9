// The in-call window made inside a test as Dialcore's start makes it, on Dialcore's skin.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "CheekGuardWnd.h"
#include "DialcoreSkin.h"
#include "QorSkinPainter.h"
#include "skin_screen_test.h"

namespace incallwindow {

class InCallWindowTest : public skinscreen::SkinScreenTest {
protected:
    void TearDown() override
    {
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }

    // A device with the screen, and the painter of Dialcore's skin on it.
    void StartSkin(CQorSkinPainter& painter, const char* screen = "qvga")
    {
        StartDevice(screen);
        QorSetSkinProgram(&DialcoreSkin);
        ASSERT_EQ(S_OK, painter.SetWindow(GetDesktopWindow(), module_));
        ASSERT_EQ(S_OK, painter.Build());
    }

    // What Dialcore's start does with the window: skinned, its images loaded, made and put away.
    void Make(CCheekGuardWnd& window, CQorBitmap& buffer, CQorSkinPainter& painter)
    {
        window.SetSkin(&buffer, &painter, 0, 0);
        ASSERT_EQ(S_OK, window.LoadImages(window_, module_));
        ASSERT_EQ(1, window.Create(module_));
        Pump();
    }
};

}  // namespace incallwindow
