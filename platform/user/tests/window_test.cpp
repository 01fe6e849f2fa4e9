// Windows, classes, queues, timers and painting inside one process.
#include <thread>

#include "plat/device.h"

#include "geometry.h"
#include "window_fixture.h"

using namespace usertest;

namespace {

// Logs before it refuses, so that a test can learn the handle of a window whose creation call
// returns null.
LRESULT CALLBACK RefuseCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Log().push_back({hwnd, msg, wParam, lParam});
    if (msg == WM_CREATE) return -1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST_F(WindowTest, ClassNameRegisteredTwiceFailsUntilUnregistered)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    // The fixture has already registered this name, so the first attempt here must fail.
    wc.lpszClassName = u"TestWindow";
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));

    wc.lpszClassName = u"Second";
    ATOM second = RegisterClassW(&wc);
    ASSERT_NE(second, 0);
    // atom_ is the fixture's own class, so two registered classes must have different atoms.
    EXPECT_NE(second, atom_);
    // A class with a live window stays; once the window is gone it can go and come back.
    HWND h = CreateWindowExW(0, MAKEINTATOM(second), u"by atom", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    WCHAR name[32];
    // The returned length leaves out the terminator: "Second" has 6 characters.
    EXPECT_EQ(GetClassNameW(h, name, 32), 6);
    EXPECT_EQ(std::u16string(name), u"Second");
    // Refused while h is alive. The same call succeeds right after DestroyWindow, without any
    // message being pumped in between.
    EXPECT_FALSE(UnregisterClassW(u"Second", nullptr));
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassW(u"Second", nullptr));
    // The name is free again after unregistering, so the same structure registers a second time.
    EXPECT_NE(RegisterClassW(&wc), 0);
    EXPECT_TRUE(UnregisterClassW(u"Second", nullptr));
    // With the class gone, creation fails and the last error says why.
    EXPECT_EQ(CreateWindowExW(0, u"Second", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowTest, CreateSendsCreateWithParamsThenSizeBeforeReturning)
{
    int object = 7;
    LPVOID seen = nullptr;
    // Returning false lets the message go on to its normal handling; the hook only looks at the
    // creation parameters.
    Hook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg == WM_CREATE) seen = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
        return false;
    };
    HWND h = CreateWindowExW(0, MAKEINTATOM(atom_), u"T", 0, 10, 20, 100, 50, nullptr, nullptr, nullptr, &object);
    ASSERT_NE(h, nullptr);
    made_.push_back(h);
    EXPECT_EQ(seen, &object);
    // No message is pumped before this, so whatever is in the log was sent while CreateWindowExW
    // was still running.
    auto msgs = MessagesOf(h);
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], UINT(WM_CREATE));
    EXPECT_EQ(msgs[1], UINT(WM_SIZE));
    // Entry 1 is the WM_SIZE checked above. Its lParam packs the client width in the low word and
    // the height in the high word.
    EXPECT_EQ(Log()[1].lParam, MAKELPARAM(100, 50));
    // Handles are even, which leaves the low bit free for the tag that SetForegroundWindow
    // accepts.
    EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(h)) % 2, 0u);

    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(r.left, 10);
    // The bottom edge is top plus height: 20 + 50 = 70. The client rectangle starts at zero
    // instead, so its bottom is 50.
    EXPECT_EQ(r.bottom, 70);
    ASSERT_TRUE(GetClientRect(h, &r));
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 50);
    POINT p{1, 2};
    ClientToScreen(h, &p);
    // This window has no frame, so its client origin is its window origin: (10 + 1, 20 + 2) = (11,
    // 22).
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 22);
    ScreenToClient(h, &p);
    EXPECT_EQ(p.x, 1);
}

TEST_F(WindowTest, CreateAnsweredMinusOneAbandonsTheWindow)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = RefuseCreate;
    wc.lpszClassName = u"Refuse";
    ASSERT_NE(RegisterClassW(&wc), 0);
    EXPECT_EQ(CreateWindowExW(0, u"Refuse", u"x", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    ASSERT_FALSE(Log().empty());
    // CreateWindowExW returned null, so the log is the only source of the abandoned window's
    // handle.
    HWND h = Log()[0].hwnd;
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(FindWindowW(u"Refuse", nullptr), nullptr);
    // Unregistering fails while a window of the class lives, so success here also shows that
    // nothing of the refused window remains.
    EXPECT_TRUE(UnregisterClassW(u"Refuse", nullptr));
}

TEST_F(WindowTest, UserDataHoldsAFullPointerUnderBothNames)
{
    HWND h = Make(u"data", 0);
    ASSERT_NE(h, nullptr);
    // The value fills all 64 bits, so cutting it to 32 bits anywhere on the way would show in the
    // comparisons below.
    auto big = LONG_PTR(0x123456789ABCDEF0LL);
    // The setter returns the previous value, which is zero for a new window. The next setter in
    // turn returns the big value, although it goes by the other name.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, big), 0);
    EXPECT_EQ(GetWindowLongW(h, GWL_USERDATA), big);
    EXPECT_EQ(SetWindowLongW(h, GWL_USERDATA, 5), big);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 5);
    // Zero is also a valid stored value, so the last error is what tells a bad index from an empty
    // slot.
    EXPECT_EQ(GetWindowLongPtrW(h, 12345), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    DestroyWindow(h);
    // The same index that worked above now fails with a different error, because the handle no
    // longer names a window.
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, DestroySendsDestroyAndTheHandleIsNeverReused)
{
    HWND a = Make(u"a");
    ASSERT_TRUE(DestroyWindow(a));
    EXPECT_EQ(Count(a, WM_DESTROY), 1);
    EXPECT_FALSE(IsWindow(a));
    // Destroying a second time fails and has no further effect.
    EXPECT_FALSE(DestroyWindow(a));
    HWND b = Make(u"b");
    EXPECT_NE(a, b);
    // New handles are larger than old ones, so a stale handle cannot come to name a newer window.
    EXPECT_GT(reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(a));
    // A tagged handle is no window.
    EXPECT_FALSE(IsWindow(HWND(reinterpret_cast<uintptr_t>(b) | 1)));
}

TEST_F(WindowTest, FilteredPeekAndQuit)
{
    HWND a = Make(u"a", 0), b = Make(u"b", 0);
    PostMessageW(a, WM_USER + 1, 1, 0);
    PostMessageW(b, WM_USER + 2, 2, 0);
    PostMessageW(a, WM_COMMAND, 3, 0);
    MSG m;
    // Window filter.
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 2));
    // The peek before this one used PM_NOREMOVE, so the same message is still there to be taken.
    // The next peek for b then finds nothing, although messages for a are waiting.
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    // Range filter.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    // WM_COMMAND was posted last, but the range filter takes it ahead of the older WM_USER + 1,
    // which stays queued for the unfiltered peek.
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    // WM_QUIT ends GetMessage with its code; a window-filtered peek does not take it.
    PostQuitMessage(4);
    EXPECT_FALSE(PeekMessageW(&m, a, 0, 0, PM_REMOVE));
    // GetMessage returns zero for WM_QUIT but still fills in the message, so the exit code can be
    // read from wParam.
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 4u);
}

TEST_F(WindowTest, PostFromAnotherThreadWakesGetMessage)
{
    HWND h = Make(u"w", 0);
    std::atomic<bool> waiting{false};
    // h is captured by value. waiting is captured by reference, so the thread must be joined
    // before the flag is read and before the test returns.
    std::thread t([h, &waiting] {
        // Posted once GetMessage waits with nothing to do.
        waiting = plat::WaitInputIdle(h, plat::testing::kWaitLimitMs);
        PostMessageW(h, WM_USER + 9, 9, 0);
    });
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    t.join();
    EXPECT_TRUE(waiting);
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.message, UINT(WM_USER + 9));
    // Thread messages too.
    DWORD me = GetCurrentThreadId();
    // The id is taken outside the lambda, because inside it GetCurrentThreadId would name the
    // posting thread.
    std::thread t2([me] { PostThreadMessageW(me, WM_USER + 10, 0, 0); });
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    t2.join();
    // A thread message belongs to no window, so its hwnd is null.
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, UINT(WM_USER + 10));
    // Posting to an id that no thread has fails instead of queueing anything.
    EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0u, WM_USER, 0, 0));
}

TEST_F(WindowTest, CrossThreadSendWaitsAndServesSendsToTheWaitingThread)
{
    HWND mine = Make(u"mine", 0);
    // Runs on the test's thread while that thread is itself blocked in SendMessageW, and answers
    // the nested send with twice its wParam.
    Hook() = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        if (msg == WM_USER + 1) {
            *r = LRESULT(w * 2);
            return true;
        }
        return false;
    };
    // The other thread owns a window whose procedure sends back to us while we wait.
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> stop{false};
    std::thread t([&] {
        WNDCLASSW wc{};
        wc.lpszClassName = u"Other";
        // A lambda used as a window procedure cannot capture, so the handle to send back to
        // arrives in lParam.
        wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_USER + 2) return SendMessageW(HWND(l), WM_USER + 1, w, 0) + 1;
            return DefWindowProcW(h, msg, w, l);
        };
        RegisterClassW(&wc);
        HWND h = CreateWindowExW(0, u"Other", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        theirs = h;
        MSG m;
        // The wait is limited to 20 ms, so stop is noticed even when no message arrives.
        while (!stop) {
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            else
                MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
        }
        // The window is destroyed on the thread that created it, before its class is unregistered.
        DestroyWindow(h);
        UnregisterClassW(u"Other", nullptr);
    });
    while (!theirs) std::this_thread::yield();
    // The 20 goes to the other thread, which sends it back here and gets 20 * 2 = 40, then adds 1:
    // 41. If the waiting thread did not serve incoming sends, the two threads would block each
    // other.
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 2, 20, LPARAM(mine)), 41);
    stop = true;
    t.join();
    // A send to a window that is gone answers 0.
    EXPECT_EQ(SendMessageW(theirs, WM_USER + 2, 1, LPARAM(mine)), 0);
}

TEST_F(WindowTest, InputIdleOfAnotherThreadAndOfThisOne)
{
    // Another thread's window: idle once its slow handler is done. The handler ends only once
    // the waiting thread has answered a message sent to its window (wParam), which it does
    // inside its wait.
    HWND waiter = Make(u"waiter", 0);
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> handled{false}, stop{false};
    std::thread t([&] {
        WNDCLASSW wc{};
        wc.lpszClassName = u"IdleOther";
        wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_USER + 1) {
                // Blocks until the thread that owns the waiter window serves the message, so this
                // handler cannot finish unless that thread handles sends during its wait.
                SendMessageW(HWND(w), WM_NULL, 0, 0);
                *reinterpret_cast<std::atomic<bool>*>(l) = true;
                return 0;
            }
            return DefWindowProcW(h, msg, w, l);
        };
        RegisterClassW(&wc);
        HWND h = CreateWindowExW(0, u"IdleOther", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        theirs = h;
        MSG m;
        while (!stop && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
        DestroyWindow(h);
        UnregisterClassW(u"IdleOther", nullptr);
    });
    while (!theirs) std::this_thread::yield();
    // The flag's address travels in lParam. It stays valid because the thread is joined before
    // handled goes out of scope.
    PostMessageW(theirs, WM_USER + 1, WPARAM(waiter), LPARAM(&handled));
    EXPECT_TRUE(plat::WaitInputIdle(theirs, 30000));
    // Checked right after the wait: the flag must already be set, so the wait did not return while
    // the handler was still running.
    EXPECT_TRUE(handled);
    plat::testing::PumpUntil([&] { return handled.load(); });  // a handler left waiting ends
    // Set before the post: the thread sits in GetMessageW, and WM_NULL only wakes it so that its
    // loop tests stop again. In the other order it could test too early and block once more.
    stop = true;
    PostMessageW(theirs, WM_NULL, 0, 0);
    t.join();
    // This thread's own window: its posted message and its paint are handled on the way.
    HWND mine = Make(u"mine", WS_VISIBLE, {0, 0, 50, 50});
    Log().clear();
    PostMessageW(mine, WM_USER + 2, 0, 0);
    InvalidateRect(mine, nullptr, FALSE);
    EXPECT_TRUE(plat::WaitInputIdle(mine, 30000));
    EXPECT_EQ(Count(mine, WM_USER + 2), 1);
    // At least one, as the window may be painted for being shown as well as for the
    // InvalidateRect.
    EXPECT_GE(Count(mine, WM_PAINT), 1);
    RECT dirty;
    // An empty update region shows that the paint was really carried out, not only that the
    // message arrived.
    EXPECT_FALSE(GetUpdateRect(mine, &dirty, FALSE));
}

TEST_F(WindowTest, TimersAreKeyedByWindowAndIdAndCoalesce)
{
    HWND a = Make(u"a", 0), b = Make(u"b", 0), c = Make(u"c", 0);
    // Both timers use id 1, and setting b's must not replace a's: the window and the id together
    // make the key.
    ASSERT_EQ(SetTimer(a, 1, 10, nullptr), 1u);
    ASSERT_EQ(SetTimer(b, 1, 10, nullptr), 1u);
    // A thread that is busy for a while, here waiting for c's timer of five periods, gets one
    // tick per timer, not a backlog.
    ASSERT_EQ(SetTimer(c, 1, 50, nullptr), 1u);
    MSG m;
    // The filter lets only c's tick through, so ticks of a and b that come due in the meantime are
    // not taken. c's 50 ms cover five of their 10 ms periods.
    ASSERT_TRUE(GetMessageW(&m, c, 0, 0));
    EXPECT_EQ(m.message, UINT(WM_TIMER));
    EXPECT_TRUE(KillTimer(c, 1));
    int ticks_a = 0, ticks_b = 0;
    // Drains the ticks that are due now. c's timer is already dead, so whatever is not a's can be
    // counted as b's.
    while (PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        EXPECT_EQ(m.wParam, 1u);
        (m.hwnd == a ? ticks_a : ticks_b)++;
    }
    // One each, although about five periods went by.
    EXPECT_EQ(ticks_a, 1);
    EXPECT_EQ(ticks_b, 1);
    // Killing one leaves the other; killing twice is harmless.
    EXPECT_TRUE(KillTimer(a, 1));
    // Returns false because the timer no longer exists; b's timer with the same id keeps running.
    EXPECT_FALSE(KillTimer(a, 1));
    // Two of b's ticks, with none of a's of the same period between them.
    for (int tick = 0; tick < 2; ++tick) {
        ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
        EXPECT_EQ(m.hwnd, b);
        EXPECT_EQ(m.message, UINT(WM_TIMER));
    }
    // Setting an id again restarts it: a timer of its old period set after it comes first.
    SetTimer(b, 1, 10000, nullptr);
    // Had timer 1 kept its 10 ms period, it would fire before this 15 ms one and the wParam check
    // below would fail.
    SetTimer(b, 2, 15, nullptr);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, UINT(WM_TIMER));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_TRUE(KillTimer(b, 2));
    // A destroyed window's timers go with it: b's of the same period, set after, comes alone.
    SetTimer(a, 2, 1, nullptr);
    DestroyWindow(a);
    // Set after a's timer with the same 1 ms period, so a surviving timer of a would be due no
    // later than this one and would show up first.
    SetTimer(b, 3, 1, nullptr);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_TRUE(KillTimer(b, 3));
    // No message for the destroyed window is left in the queue either.
    EXPECT_FALSE(PeekMessageW(&m, a, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PaintComesAfterPostedMessagesAndUpdateWindowIsSynchronous)
{
    HWND h = Make(u"p", WS_VISIBLE, {0, 0, 100, 100});
    Settle();
    Log().clear();
    RECT r{10, 10, 20, 30};
    // Invalidated before the post, yet the posted message is taken first: a paint is handed out
    // only when no posted message is waiting.
    InvalidateRect(h, &r, FALSE);
    PostMessageW(h, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER));
    // Looking at WM_PAINT without painting leaves the update region as it is, so this rectangle is
    // still pending when the second one is added.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));

    // UpdateWindow paints at once; BeginPaint reports the bounding box and validates.
    RECT r2{50, 60, 70, 65};
    InvalidateRect(h, &r2, FALSE);
    RECT seen{};
    Hook() = [&](HWND hw, UINT msg, WPARAM, LPARAM, LRESULT* res) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hw, &ps);
        EXPECT_NE(dc, nullptr);
        // The box joins both rectangles: left and top from {10,10,20,30}, right and bottom from
        // {50,60,70,65}, which gives {10,10,70,65}.
        seen = ps.rcPaint;
        // The paint DC's clip is the update region: its box is the dirty rectangle.
        RECT clip{};
        GetClipBox(dc, &clip);
        EXPECT_EQ(clip, ps.rcPaint);
        EndPaint(hw, &ps);
        *res = 0;
        return true;
    };
    UpdateWindow(h);
    // No message is pumped between UpdateWindow and this check, so the paint ran inside the call.
    EXPECT_EQ(Count(h, WM_PAINT), 1);
    EXPECT_EQ(seen.left, 10);
    EXPECT_EQ(seen.top, 10);
    EXPECT_EQ(seen.right, 70);
    EXPECT_EQ(seen.bottom, 65);
    // BeginPaint emptied the update region, so there is no paint left to offer.
    EXPECT_FALSE(PeekMessageW(&m, h, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    // Nothing to paint: UpdateWindow sends nothing.
    UpdateWindow(h);
    EXPECT_EQ(Count(h, WM_PAINT), 1);
}

TEST_F(WindowTest, HiddenWindowsGetNoPaintUntilShown)
{
    HWND h = Make(u"hidden", 0, {0, 0, 50, 50});
    InvalidateRect(h, nullptr, FALSE);
    MSG m;
    // The window was invalidated, but no paint is offered while it is hidden.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_FALSE(IsWindowVisible(h));
    // ShowWindow returns whether the window was visible before, not whether the call worked: false
    // here, and true when the window is hidden at the end.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(PumpUntil([&] { return Count(h, WM_PAINT) > 0; }));
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
}

TEST_F(WindowTest, UncoveringAWindowAsksItToRepaintTheUncoveredPart)
{
    HWND below = Make(u"below", WS_VISIBLE, {0, 0, 240, 320});
    HWND above = Make(u"above", WS_VISIBLE, {20, 40, 120, 140});
    std::vector<RECT> painted;
    Hook() = [&](HWND hw, UINT msg, WPARAM, LPARAM, LRESULT* res) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        // BeginPaint must be called for both windows even though only below's rectangle is kept;
        // without it the update region would stay and the paint would be asked for again.
        BeginPaint(hw, &ps);
        if (hw == below) painted.push_back(ps.rcPaint);
        EndPaint(hw, &ps);
        *res = 0;
        return true;
    };
    Settle();
    // Drops the paints caused by first showing the windows, so that entry 0 is the one caused by
    // uncovering.
    painted.clear();
    ShowWindow(above, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return !painted.empty(); }));
    // The hidden window's rectangle in below's client coordinates; the numbers are the same
    // because below starts at (0, 0).
    EXPECT_EQ(painted[0].left, 20);
    EXPECT_EQ(painted[0].top, 40);
    EXPECT_EQ(painted[0].right, 120);
    EXPECT_EQ(painted[0].bottom, 140);
}

TEST_F(WindowTest, WindowDCDrawsOnlyWhereTheWindowIsVisible)
{
    HWND below = Make(u"below", WS_VISIBLE, {0, 0, 100, 100});
    HWND above = Make(u"above", WS_VISIBLE, {50, 0, 100, 100});
    Settle();
    HDC dc = GetDC(below);
    ASSERT_NE(dc, nullptr);
    RECT all{0, 0, 100, 100};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Fills all 100 columns, but the right half lies under the other window and must stay
    // untouched.
    FillRect(dc, &all, red);
    ReleaseDC(below, dc);
    uint32_t px = 0;
    ASSERT_TRUE(plat::ReadScreenPixel(10, 10, &px));
    // The screen keeps five bits of red and the low bits read back as zero, so 255 comes back as
    // 0xF8.
    EXPECT_EQ(px, 0xF80000u);
    ASSERT_TRUE(plat::ReadScreenPixel(60, 10, &px));
    EXPECT_EQ(px, 0u);
    // The screen DC reads and writes everywhere.
    HDC screen = GetDC(nullptr);
    // A single pixel, the same one that the window's DC could not reach above.
    RECT spot{60, 10, 61, 11};
    FillRect(screen, &spot, red);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(plat::ReadScreenPixel(60, 10, &px));
    EXPECT_EQ(px, 0xF80000u);
    DeleteObject(red);
    (void)above;
}

TEST_F(WindowTest, MoveWindowSendsSizeAndInvalidates)
{
    HWND h = Make(u"m", WS_VISIBLE, {0, 0, 100, 100});
    Settle();
    Log().clear();
    ASSERT_TRUE(MoveWindow(h, 0, 0, 240, 320, TRUE));
    ASSERT_EQ(Count(h, WM_SIZE), 1);
    // WM_SIZE is also the first message logged after the move, with the new client size.
    EXPECT_EQ(Log()[0].lParam, MAKELPARAM(240, 320));
    RECT u;
    EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
    // The whole new width needs painting, not only the strip gained between 100 and 240.
    EXPECT_EQ(u.right, 240);
}

TEST_F(WindowTest, SystemMetricsFollowTheDeviceScreen)
{
    struct Case {
        const char* screen;
        // Every size doubles from the first row to the second, the icons together with the screen.
        int cx, cy, icon, small;
    } cases[] = {{"qvga", 240, 320, 32, 16}, {"vga", 480, 640, 64, 32}};
    for (const Case& c : cases) {
        plat::SetDeviceSetting("screen", c.screen);
        plat::SetDeviceDir(device_.dir());  // a new generation re-reads the settings
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.cx) << c.screen;
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.cy) << c.screen;
        EXPECT_EQ(GetSystemMetrics(SM_CXICON), c.icon) << c.screen;
        EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), c.small) << c.screen;
    }
}

TEST_F(WindowTest, LongAndEmptyTitlesAreKeptAndFound)
{
    std::u16string huge(200000, u'x');
    // A character outside ASCII among the x's, so that the title must survive any conversion on
    // the way, not only its length.
    huge[5] = u'\u00e9';
    HWND big = Make(huge.c_str(), 0);
    ASSERT_NE(big, nullptr);
    HWND empty = Make(u"", 0);
    ASSERT_NE(empty, nullptr);
    std::vector<WCHAR> buf(huge.size() + 1);
    EXPECT_EQ(GetWindowTextW(big, buf.data(), int(buf.size())), int(huge.size()));
    EXPECT_EQ(FindWindowW(u"TestWindow", huge.c_str()), big);
    // An empty title is a real search term and finds the window with no text. It does not match
    // everything, as a null title would.
    EXPECT_EQ(FindWindowW(u"TestWindow", u""), empty);
    EXPECT_TRUE(SetWindowTextW(empty, huge.c_str()));
    EXPECT_EQ(GetWindowTextLengthW(empty), int(huge.size()));
    WCHAR small[8];
    // Eight elements hold seven characters and the terminator, and the return value counts the
    // characters only.
    EXPECT_EQ(GetWindowTextW(big, small, 8), 7);
    EXPECT_EQ(GetWindowTextW(big, small, 0), 0);
    EXPECT_EQ(GetWindowTextW(HWND(0x7FFFFFF0), small, 8), 0);
    // The buffer held seven x's from the first short read, so a zero here means that it was
    // emptied and not left with old text.
    EXPECT_EQ(small[0], 0);
}

TEST_F(WindowTest, MsgWaitReturnsForNewInputOnly)
{
    HWND a = Make(u"a", 0), b = Make(u"b", 0);
    PostMessageW(b, WM_USER, 0, 0);
    // The message was posted before the wait began, but nothing has looked at the queue since, so
    // it still counts as new.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 1000, QS_ALLINPUT, 0), DWORD(WAIT_OBJECT_0));
    // A peek for another window leaves it: that is no news, and the wait runs out.
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 30, QS_ALLINPUT, 0), DWORD(WAIT_TIMEOUT));
    // MWMO_INPUTAVAILABLE also accepts input that was already seen, so the same unread message
    // ends this wait.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 30, QS_ALLINPUT, MWMO_INPUTAVAILABLE), DWORD(WAIT_OBJECT_0));
    // Something new from another thread ends the wait: posted once the wait has nothing left
    // to do (b's message taken).
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    std::atomic<bool> waiting{false};
    std::thread t([a, &waiting] {
        waiting = plat::WaitInputIdle(a, plat::testing::kWaitLimitMs);
        PostMessageW(a, WM_USER, 0, 0);
    });
    // The limit is far longer than the post should take, so a wake-up that gets lost shows as
    // WAIT_TIMEOUT and not as a hang.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_ALLINPUT, 0), DWORD(WAIT_OBJECT_0));
    t.join();
    EXPECT_TRUE(waiting);
    // A timer that comes due is news too.
    Pump();
    // The queue was emptied just before, so the timer is the only thing here that can end the
    // wait.
    SetTimer(a, 5, 20, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_ALLINPUT, 0), DWORD(WAIT_OBJECT_0));
    // A handle count of one with no array is an invalid call, which is answered with WAIT_FAILED.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, nullptr, 0, QS_ALLINPUT, 0), 0xFFFFFFFFu);
}
