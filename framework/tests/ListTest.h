// Shared set-up of the list and menu tests: a device of a chosen size with the Dialrules skin, a
// skinned list screen to open, and messages waiting for a window.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "../../Dialrules/DialrulesSkin.h"
#include "ListDemo.h"
#include "QorColorScheme.h"
#include "QorScrollList.h"
#include "QorSkinPainter.h"
#include "skin_screen_test.h"

namespace listtest {

class ListTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override { QorSetSkinProgram(&DialrulesSkin); }
    void TearDown() override
    {
        QorScrollListReleaseShared();
        QorColorScheme = 0;
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
    // A device with a built painter.
    void Start(const char* screen)
    {
        StartDevice(screen);
        painter_.Reset();
        buffer_.Destroy();
        ASSERT_EQ(S_OK, painter_.SetWindow(GetDesktopWindow(), module_));
        ASSERT_EQ(S_OK, painter_.Build());
    }
    // Opens the screen and waits until it is painted.
    void Open(CListDemoWnd& screen)
    {
        ASSERT_EQ(1, screen.SetSkin(&buffer_, &painter_, 1, 1));
        ASSERT_EQ(1, screen.Create(u"List", nullptr, module_, u"ListDemoClass", 0, 0, 100, 100, 0, WS_VISIBLE));
        Pump();
        ASSERT_GT(screen.paints, 0);
    }
    // The WM_COMMAND ids waiting in this thread's queue for `hwnd`, taken out.
    static std::vector<UINT> TakeCommands(HWND hwnd)
    {
        std::vector<UINT> ids;
        MSG msg;
        while (PeekMessageW(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) ids.push_back(UINT(LOWORD(msg.wParam)));
        return ids;
    }
    // A sent pen message at client point (x, y).
    static void Pen(HWND hwnd, UINT msg, int x, int y) { SendMessageW(hwnd, msg, 0, MAKELPARAM(x, y)); }

    CQorSkinPainter painter_;
    CQorBitmap buffer_;
};

// Fills a list with `count` text rows "Row 1" ... with command ids 100 + n.
inline void AddRows(CQorScrollList& list, int count, int first = 1)
{
    for (int n = first; n < first + count; ++n) {
        WCHAR text[32];
        int i = 0;
        for (const char* p = "Row "; *p; ++p) text[i++] = WCHAR(*p);
        char digits[12];
        snprintf(digits, sizeof digits, "%d", n);
        for (const char* p = digits; *p; ++p) text[i++] = WCHAR(*p);
        text[i] = 0;
        list.AddItem(text, UINT(100 + n), 0, UINT32(n), FALSE);
    }
}

}  // namespace listtest
