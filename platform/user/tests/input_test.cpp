// Activation, z-order, focus, capture, pen and key routing, hot keys inside one process.
#include <aygshell.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <semaphore>
#include <string>
#include <thread>

#include "one_processor.h"
#include "window_fixture.h"

using namespace usertest;

namespace {

// The matches are copied in arrival order, so the result is a snapshot: clearing the log or
// receiving more messages later does not change it.
std::vector<Received> Of(UINT msg)
{
    std::vector<Received> v;
    for (auto& r : Log())
        if (r.msg == msg) v.push_back(r);
    return v;
}

}  // namespace

TEST_F(WindowTest, ForegroundChangeDeactivatesTheOldWindowAndActivatesTheNew)
{
    HWND a = Make(u"a");
    // Without WS_VISIBLE, creating b does not activate it, so a keeps the foreground until the
    // explicit call below.
    HWND b = Make(u"b", 0);
    EXPECT_EQ(GetForegroundWindow(), a);
    Log().clear();
    // The tagged handle (raise owned pop-ups too) names the same window.
    ASSERT_TRUE(SetForegroundWindow(HWND(reinterpret_cast<uintptr_t>(b) | 1)));
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_EQ(GetActiveWindow(), b);
    // The order is part of the rule: the window losing activation hears of it before the one
    // gaining it.
    auto acts = Of(WM_ACTIVATE);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].hwnd, a);
    // Only the low word holds the activation state; the high word of this wParam carries the
    // minimised flag.
    EXPECT_EQ(LOWORD(acts[0].wParam), WA_INACTIVE);
    EXPECT_EQ(acts[1].hwnd, b);
    EXPECT_EQ(LOWORD(acts[1].wParam), WA_ACTIVE);
    // Activation moved the focus.
    EXPECT_EQ(GetFocus(), b);
    // Again: nothing changes, nobody is told.
    Log().clear();
    EXPECT_TRUE(SetForegroundWindow(b));
    EXPECT_TRUE(Of(WM_ACTIVATE).empty());
    // A handle that names no window is refused.
    EXPECT_FALSE(SetForegroundWindow(HWND(0x7FFFFFF0)));
}

TEST_F(WindowTest, HidingTheForegroundWindowHandsItOn)
{
    HWND a = Make(u"a");
    HWND b = Make(u"b");
    EXPECT_EQ(GetForegroundWindow(), b);
    // The next visible window takes the foreground. Once a is destroyed as well, b still exists
    // but is hidden, so no window is left to take it and the answer is null.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetForegroundWindow(), a);
    DestroyWindow(a);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowTest, TopMostWindowsStayInFrontAndOwnedPopupsRiseWithTheirOwner)
{
    HWND low = Make(u"low");
    HWND top = Make(u"top", WS_VISIBLE, {0, 0, 240, 320});
    // The zeros for position and size are ignored because of SWP_NOSIZE and SWP_NOMOVE.
    ASSERT_TRUE(SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    EXPECT_EQ(GetForegroundWindow(), top);  // z-order only
    HWND owner = Make(u"owner");
    HWND popup = Make(u"popup", WS_VISIBLE, {0, 0, 10, 10}, 0, owner);
    SetForegroundWindow(low);
    // Smaller z values are nearer the front, so EXPECT_LT(z(x), z(y)) reads as "x is in front of
    // y".
    auto z = [](HWND h) {
        for (auto& i : plat::ListWindows())
            if (i.hwnd == h) return i.z;
        return -1;
    };
    // Bringing low to the foreground lifts it above owner, but not above the topmost window.
    EXPECT_LT(z(top), z(low));
    EXPECT_GT(z(owner), z(low));
    // With the low bit set on the handle, the owned pop-up rises together with its owner. From
    // front to back the order is then top, popup, owner, low.
    SetForegroundWindow(HWND(reinterpret_cast<uintptr_t>(owner) | 1));
    EXPECT_LT(z(top), z(popup));
    EXPECT_LT(z(popup), z(owner));
    EXPECT_LT(z(owner), z(low));
    auto info = plat::ListWindows();
    EXPECT_TRUE(std::any_of(info.begin(), info.end(), [&](auto& i) { return i.hwnd == top && i.topmost; }));
}

TEST_F(WindowTest, FocusChangesTellBothWindows)
{
    HWND a = Make(u"a", 0), b = Make(u"b", 0);
    SetFocus(a);
    Log().clear();
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(b), a);
    auto v = Log();
    // Exactly two messages: a focus change between these windows causes nothing else. The loser is
    // told first, and each message names the other window in wParam.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].hwnd, a);
    EXPECT_EQ(v[0].msg, UINT(WM_KILLFOCUS));
    EXPECT_EQ(v[0].wParam, WPARAM(b));
    EXPECT_EQ(v[1].hwnd, b);
    EXPECT_EQ(v[1].msg, UINT(WM_SETFOCUS));
    EXPECT_EQ(v[1].wParam, WPARAM(a));
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(WindowTest, CaptureChangedRules)
{
    HWND a = Make(u"a"), b = Make(u"b");
    Log().clear();
    // SetCapture returns the previous holder, which is null the first time and a itself the second
    // time.
    EXPECT_EQ(SetCapture(a), nullptr);
    // Taking it again tells nobody.
    EXPECT_EQ(SetCapture(a), a);
    EXPECT_TRUE(Of(WM_CAPTURECHANGED).empty());
    // Another window takes it: the loser hears of it, with the winner.
    SetCapture(b);
    auto v = Of(WM_CAPTURECHANGED);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].hwnd, a);
    EXPECT_EQ(v[0].lParam, LPARAM(b));
    // Releasing tells the releasing window itself.
    Log().clear();
    ReleaseCapture();
    v = Of(WM_CAPTURECHANGED);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].hwnd, b);
    // No window takes over on a plain release, so the winner in lParam is null.
    EXPECT_EQ(v[0].lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, InjectedInputIsQueuedWhenTheCallReturns)
{
    HWND a = Make(u"a");
    // Messages left over from creating the window must be gone before the log is cleared, or they
    // would mix with the injected input.
    Settle();
    Log().clear();
    // The log is not cleared between rounds, so the counts add up: after the third round there
    // must be three button-ups and three key-ups. A late event would make the count of its own
    // round too small.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(plat::InjectTap(10, 10));
        ASSERT_TRUE(plat::InjectKeyPress('Q'));
        Pump();  // no waiting: what was injected is here already
        ASSERT_EQ(Count(a, WM_LBUTTONUP), round + 1);
        ASSERT_EQ(Count(a, WM_KEYUP), round + 1);
    }
}

TEST_F(WindowTest, PenGoesToTheWindowUnderItAndToTheCaptureOutsideIt)
{
    HWND back = Make(u"back", WS_VISIBLE, {0, 0, 240, 320});
    // The menu is created after back and lies over part of it, so the first tap hits both
    // rectangles and goes to the one in front.
    HWND menu = Make(u"menu", WS_VISIBLE, {100, 200, 200, 260});
    Settle();
    Log().clear();
    plat::InjectTap(110, 205);
    plat::InjectTap(10, 10);
    ASSERT_TRUE(PumpUntil([&] { return Of(WM_LBUTTONUP).size() == 2; }));
    auto downs = Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].hwnd, menu);
    // Client coordinates are the screen point less the window's origin: 110 - 100 = 10 and 205 -
    // 200 = 5.
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(10, 5));
    EXPECT_EQ(downs[1].hwnd, back);
    EXPECT_EQ(downs[1].lParam, MAKELPARAM(10, 10));

    // With the capture, a pen outside the window arrives in its client coordinates, which
    // are negative here: as 16-bit values.
    SetCapture(menu);
    Log().clear();
    plat::InjectPen(plat::PenAction::Down, 5, 190);
    plat::InjectPen(plat::PenAction::Move, 6, 191);
    plat::InjectPen(plat::PenAction::Up, 6, 191);
    ASSERT_TRUE(PumpUntil([&] { return !Of(WM_LBUTTONUP).empty(); }));
    auto all = Log();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].hwnd, menu);
    // The point is (5 - 100, 190 - 200) = (-95, -10), which as 16-bit words is 0xFFA1 and 0xFFF6,
    // packed as 0xFFF6FFA1. The DWORD cast keeps the value from being sign-extended when it widens
    // to LPARAM.
    EXPECT_EQ(all[0].lParam, LPARAM(DWORD(MAKELONG(WORD(-95), WORD(-10)))));
    EXPECT_EQ(all[1].msg, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(all[2].msg, UINT(WM_LBUTTONUP));
    // The capture persists across pen-up.
    EXPECT_EQ(GetCapture(), menu);
    ReleaseCapture();
}

TEST_F(WindowTest, KeysReachTheFocusOfTheForegroundWindowAndTranslateToCharacters)
{
    HWND a = Make(u"a");
    Settle();
    Log().clear();
    plat::InjectChar(u'q');
    plat::InjectChar(u'Q');
    plat::InjectKeyPress(VK_F1);
    // Four key-ups come from three injections: q and F1 give one each, and the capital Q gives
    // two, which fits a Shift key pressed around it.
    ASSERT_TRUE(PumpUntil([&] { return Count(a, WM_KEYUP) == 4; }));
    std::u16string chars;
    for (auto& r : Of(WM_CHAR)) chars.push_back(char16_t(r.wParam));
    // The function key adds no character.
    EXPECT_EQ(chars, u"qQ");
    auto downs = Of(WM_KEYDOWN);
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(downs.back().wParam, WPARAM(VK_F1));
    // Bit 31 of lParam is the transition state, which is set for a key being released.
    EXPECT_EQ(Of(WM_KEYUP).back().lParam & 0x80000000, 0x80000000);
}

// A key pressed as soon as a focused pop-up is off the screen belongs to the window under it,
// however the thread that destroys the pop-up and the one that receives the key interleave.
// The windows' thread runs at the lowest priority on the one processor of this process, so
// that the key's thread and the server's usually run first, as on a busy phone.
TEST_F(WindowTest, AKeyRightAfterAFocusedPopupIsGoneReachesTheWindowUnderIt)
{
    plat::testing::OneProcessor pinned(getpid(), sched_getcpu());
    constexpr int kRounds = 200;
    std::atomic<HWND> popup{nullptr};
    std::atomic<bool> over{false};
    // Each round passes through both semaphores: destroying tells the presser that the pop-up is
    // about to go, and pressed tells the windows' thread that both keys were injected. Both start
    // at zero, so neither thread can run ahead into the next round.
    std::counting_semaphore<> destroying{0}, pressed{0};
    std::thread presser([&] {
        auto onScreen = [](HWND h) {
            for (auto& i : plat::ListWindows())
                if (i.hwnd == h) return true;
            return false;
        };
        for (int round = 0; round < kRounds; ++round) {
            destroying.acquire();
            // The last release, after the windows' thread has ended, belongs to no round and only
            // wakes this thread so that it can leave.
            if (over) return;
            // Polling without a pause puts the key as close as possible to the moment the pop-up
            // leaves the list. Testing over as well lets the loop end when the windows' thread
            // gave up.
            while (!over && onScreen(popup)) {}
            plat::InjectKeyPress(VK_F1);
            plat::InjectKeyPress('Q');
            pressed.release();
        }
    });
    std::thread windows([&] {
        // On Linux, setpriority with a thread id changes that thread alone, so the presser keeps
        // its normal priority. 19 is the lowest.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
        // A window belongs to the thread that creates it, so owner and popup are created here,
        // where their messages are also pumped.
        HWND owner =
            CreateWindowExW(0, u"TestWindow", u"owner", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, owner);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            popup = CreateWindowExW(0, u"TestWindow", u"popup", WS_VISIBLE, 0, 0, 100, 100, owner, nullptr, nullptr,
                                    nullptr);
            ASSERT_TRUE(SetForegroundWindow(popup));
            SetFocus(popup);
            Settle();
            Log().clear();
            // Released before the destruction starts, so that the presser may already be polling
            // when the pop-up disappears.
            destroying.release();
            DestroyWindow(popup);
            pressed.acquire();
            Settle();  // the keys the server sent before its answer are here
            auto ups = Of(WM_KEYUP);
            // A failed ASSERT returns from this lambda only. The rest of the test still runs and
            // has to release the presser.
            ASSERT_EQ(ups.size(), 2u) << "a key went nowhere";
            EXPECT_EQ(ups[0].wParam, WPARAM(VK_F1));
            EXPECT_EQ(ups[1].wParam, WPARAM('Q'));
            EXPECT_EQ(ups[0].hwnd, owner);
        }
        DestroyWindow(owner);
    });
    // This join comes first because setting over any earlier would cut the remaining rounds short.
    windows.join();
    over = true;  // a failed round leaves the presser waiting
    destroying.release();
    presser.join();
}

TEST_F(WindowTest, HotKeyGoesToTheLatestRegistrationOnlyAndSynthesisedKeysNeverTriggerIt)
{
    HWND first = Make(u"first");
    HWND second = Make(u"second");
    HWND focus = Make(u"focus");
    ASSERT_TRUE(RegisterHotKey(first, 7, 0x2001, VK_F3));
    // The same id and key may be registered for a second window without an error; the later
    // registration wins.
    ASSERT_TRUE(RegisterHotKey(second, 7, 0x2001, VK_F3));
    Settle();
    Log().clear();

    // The cases run in order and each starts from the registrations the previous one left, so they
    // cannot be reordered or run alone.
    struct Case {
        const char* what;
        std::function<void()> press;
        HWND hotkey_to;  // window that gets WM_HOTKEY, or null
        HWND key_to;     // window that gets WM_KEYDOWN, or null
    } cases[] = {
        {"user TALK: latest registration", [] { plat::InjectKeyPress(VK_F3); }, second, nullptr},
        {"synthesised TALK: no hot key",
         [] {
             keybd_event(VK_F3, 0x45, KEYEVENTF_EXTENDEDKEY, 0);
             keybd_event(VK_F3, 0x45, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
         },
         nullptr, focus},
        {"re-registering makes the first the latest",
         [&] {
             RegisterHotKey(first, 7, 0x2001, VK_F3);
             plat::InjectKeyPress(VK_F3);
         },
         first, nullptr},
        {"after unregistering, the other registration",
         [&] {
             UnregisterHotKey(first, 7);
             plat::InjectKeyPress(VK_F3);
         },
         second, nullptr},
        {"no registration: the focus",
         [&] {
             UnregisterHotKey(second, 7);
             plat::InjectKeyPress(VK_F3);
         },
         nullptr, focus},
    };
    for (auto& c : cases) {
        Log().clear();
        c.press();
        // A marker posted after the press arrives after everything the press caused.
        plat::InjectKeyPress(VK_F9);
        // The count is tested first so that back() is never called on an empty vector.
        ASSERT_TRUE(PumpUntil([&] { return Count(focus, WM_KEYUP) >= 1 && Of(WM_KEYUP).back().wParam == VK_F9; }))
            << c.what;
        auto hot = Of(WM_HOTKEY);
        if (c.hotkey_to) {
            ASSERT_EQ(hot.size(), 1u) << c.what;
            EXPECT_EQ(hot[0].hwnd, c.hotkey_to) << c.what;
            EXPECT_EQ(hot[0].wParam, 7u);
            // The high word of WM_HOTKEY's lParam is the virtual key.
            EXPECT_EQ(HIWORD(hot[0].lParam), VK_F3);
        } else {
            EXPECT_TRUE(hot.empty()) << c.what;
        }
        bool talk_key = false;
        for (auto& r : Of(WM_KEYDOWN))
            if (r.wParam == VK_F3) talk_key = r.hwnd == c.key_to;
        EXPECT_EQ(talk_key, c.key_to != nullptr) << c.what;
    }
    // The last case already removed this registration, so there is nothing left to remove.
    EXPECT_FALSE(UnregisterHotKey(second, 7));
}

TEST_F(WindowTest, KeyWatchersSeeEveryTalkAndEnd)
{
    HWND phone = Make(u"phone", 0);
    HWND app = Make(u"app");
    ASSERT_TRUE(plat::WatchSystemKeys(phone));
    ASSERT_TRUE(RegisterHotKey(app, 7, 0x2001, VK_F3));
    Settle();
    Log().clear();
    plat::InjectKeyPress(VK_F3);                         // taken by the hot key
    keybd_event(VK_F4, 0x45, KEYEVENTF_EXTENDEDKEY, 0);  // synthesised END
    keybd_event(VK_F4, 0x45, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    plat::InjectKeyPress(VK_F1);  // not a phone key
    ASSERT_TRUE(PumpUntil([&] { return Count(app, WM_KEYUP) >= 2; }));
    std::vector<WPARAM> seen;
    for (auto& r : Log())
        if (r.hwnd == phone && r.msg == WM_KEYDOWN) seen.push_back(r.wParam);
    // F3 is seen although the hot key took it, and F4 although it was synthesised. F1 is left out.
    EXPECT_EQ(seen, (std::vector<WPARAM>{VK_F3, VK_F4}));
    EXPECT_EQ(Count(app, WM_HOTKEY), 1);
}

TEST_F(WindowTest, DisabledWindowsGetNoPen)
{
    HWND a = Make(u"a", WS_VISIBLE, {0, 0, 240, 320});
    Settle();
    EnableWindow(a, FALSE);
    EXPECT_FALSE(IsWindowEnabled(a));
    Log().clear();
    plat::InjectTap(5, 5);
    // The window is enabled again before any message is pumped. The first tap must still be
    // missing, so what counts is the state when the pen came down, not when the queue is read.
    EnableWindow(a, TRUE);
    plat::InjectTap(6, 6);
    ASSERT_TRUE(PumpUntil([&] { return Count(a, WM_LBUTTONUP) == 1; }));
    auto downs = Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(6, 6));
}

TEST_F(WindowTest, FullScreenRequestsAreRecordedPerWindow)
{
    HWND a = Make(u"a");
    ASSERT_TRUE(SHFullScreen(a, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON));
    // 0xFFFF means the window was not in the list; it matches neither of the expected values.
    auto state = [&] {
        for (auto& i : plat::ListWindows())
            if (i.hwnd == a) return i.fullscreen;
        return DWORD(0xFFFF);
    };
    // The hide flags are 0x02 and 0x08, together 0x0A. The show flags below are 0x01 and 0x04, and
    // they replace the hide flags instead of adding to them: 0x05, not 0x0F.
    EXPECT_EQ(state(), DWORD(0x0A));
    ASSERT_TRUE(SHFullScreen(a, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON));
    EXPECT_EQ(state(), DWORD(0x05));
    EXPECT_FALSE(SHFullScreen(HWND(0x7FFFFFF0), SHFS_HIDETASKBAR));
}
