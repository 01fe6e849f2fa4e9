// The TALK hot key around the connection of a call: a press made before the cheek guard came up
// (the one that answered, its hot key taken only after the connection) leaves the guard up; a
// press made at the guard puts it away for good.
#include <gtest/gtest.h>
#include <windows.h>

#include "StateNotifications.h"
#include "incall_window_test.h"

namespace {

const DWORD kTalking = 0x20000000;
const int kTalkHotKey = 7;

class CheekGuardHotKeyTest : public incallwindow::InCallWindowTest {
protected:
    // Takes the posted messages from `first` to `last` for `hwnd`, one by one, and nothing else:
    // no timer of the window fires meanwhile.
    static void Dispatch(HWND hwnd, UINT first, UINT last)
    {
        MSG m;
        while (PeekMessageW(&m, hwnd, first, last, PM_REMOVE)) DispatchMessageW(&m);
    }
};

struct Case {
    const char* what;
    bool pressedBeforeTheGuardShows;
    bool guardStays;
};

TEST_F(CheekGuardHotKeyTest, TalkPutsTheGuardAwayOnlyWhenPressedAtIt)
{
    const Case cases[] = {
        {"the press that answered, taken after the connection", true, true},
        {"a press at the guard", false, false},
    };
    CQorSkinPainter painter;
    CQorBitmap buffer;
    ASSERT_NO_FATAL_FAILURE(StartSkin(painter));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCheekGuardWnd window;
        ASSERT_NO_FATAL_FAILURE(Make(window, buffer, painter));
        const HWND guard = window.GetHwnd();
        const LPARAM talk = MAKELPARAM(0x2001, VK_F3);
        ASSERT_TRUE(PostMessageW(guard, UWM_STATE_TALKING, kTalking, 0));
        if (c.pressedBeforeTheGuardShows) {
            ASSERT_TRUE(PostMessageW(guard, WM_HOTKEY, kTalkHotKey, talk));
        }
        Dispatch(guard, UWM_STATE_TALKING, UWM_STATE_TALKING);
        ASSERT_TRUE(IsWindowVisible(guard)) << "the connection did not show the cheek guard";
        if (!c.pressedBeforeTheGuardShows) {
            ASSERT_TRUE(PostMessageW(guard, WM_HOTKEY, kTalkHotKey, talk));
        }
        Dispatch(guard, WM_HOTKEY, WM_HOTKEY);
        EXPECT_EQ(c.guardStays, IsWindowVisible(guard) != FALSE);
        // Put away, nothing brings it back: the re-show set as it came up is gone.
        if (!c.guardStays) {
            EXPECT_FALSE(KillTimer(guard, IDT_RESHOW)) << "the guard would come back";
        }
        window.ShutDown();
        DestroyWindow(guard);
    }
}

}  // namespace
