// The window base and the shared window procedure.
#include "QorWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer.h"
#include "QorStrings.h"
#include "plat/server.h"
#include "device_test.h"

namespace {

// Records the operations it is called for; `answer` is what the recorded operations answer.
class Probe : public CQorWindow {
public:
    // Holds the names in order of arrival; tests clear it between steps to see one message at a
    // time.
    std::vector<std::string> calls;
    // With -1, the recorded operations let the message go on to default processing.
    LRESULT answer = -1;
    // An unusual number, so a result that came from DefaultProc below can be told from an
    // operation's own.
    LRESULT default_answer = 77;
    // Kept as a copy, because the test reads it after the message has been handled.
    Position last_pos{0, 0};
    // Chooses the answer of OnDestroy, 0 when set and 1 otherwise. Neither way calls the base
    // class.
    bool keep_handle_on_destroy = false;

    // The number is written in decimal and WM_USER is 1024, so WM_USER + 3 is recorded as "user
    // 1027".
    LRESULT OnUserMessage(HWND, UINT msg, WPARAM, LPARAM) override { return Note("user " + std::to_string(msg)); }
    LRESULT OnMessage3FF(HWND, WPARAM, LPARAM) override { return Note("3ff"); }
    LRESULT OnCommand(HWND, WPARAM w, LPARAM) override { return Note("command " + std::to_string(w)); }
    LRESULT OnLButtonDown(HWND, const Position* p) override
    {
        last_pos = *p;
        return Note("down");
    }
    // Goes on to the base class after recording, because the tests also check the quit message
    // that the base posts.
    LRESULT OnClose(HWND h, WPARAM w, LPARAM l) override
    {
        calls.push_back("close");
        return CQorWindow::OnClose(h, w, l);
    }
    LRESULT OnDestroy(HWND, WPARAM, LPARAM) override
    {
        calls.push_back("destroy");
        return keep_handle_on_destroy ? 0 : 1;  // does not clear the handle itself
    }
    // Catches only the kinds of message the tests send, records them and answers the fixed value.
    // The rest, such as the messages of window creation, must reach the base class for the window
    // to work. 0x3FF is named separately because it lies just below WM_USER.
    LRESULT DefaultProc(HWND h, UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg >= WM_USER || msg == WM_COMMAND || msg == 0x3FF || msg == WM_LBUTTONDOWN) {
            calls.push_back("default " + std::to_string(msg));
            return default_answer;
        }
        return CQorWindow::DefaultProc(h, msg, w, l);
    }

private:
    LRESULT Note(const std::string& s)
    {
        calls.push_back(s);
        return answer;
    }
};

class QorWindowTest : public plat::testing::DeviceTest {
protected:
    // Empties the message queue before the device goes away. Some tests leave messages behind, and
    // a leftover WM_QUIT could be taken by a later test on the same thread.
    void TearDown() override
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {}
        DeviceTest::TearDown();
    }
};

}  // namespace

TEST_F(QorWindowTest, OnlyMinusOneGoesOnToDefaultProcessing)
{
    Probe p;
    ASSERT_EQ(p.Create(u"probe", nullptr, nullptr, u"ProbeClass", 0, 0, 240, 320, 0, 0), 1);
    HWND h = p.GetHwnd();
    ASSERT_NE(h, nullptr);
    struct Case {
        LRESULT answer;
        UINT msg;
        LRESULT result;
        std::vector<std::string> calls;
    } cases[] = {
        {0, WM_USER + 3, 0, {"user 1027"}},
        {5, WM_COMMAND, 5, {"command 9"}},
        {-1, WM_COMMAND, 77, {"command 9", "default 273"}},
        {-1, WM_USER, 77, {"user 1024", "default 1024"}},
        // 0x3FF is below WM_USER and has an operation of its own.
        {1, 0x3FF, 1, {"3ff"}},
    };
    for (const Case& c : cases) {
        p.calls.clear();
        p.answer = c.answer;
        // Every case sends 9 as its first parameter, which is where "command 9" comes from. An
        // answer of 5 or 0 is returned as it is, while -1 brings the 77 of DefaultProc.
        EXPECT_EQ(SendMessageW(h, c.msg, 9, 0), c.result) << c.msg;
        EXPECT_EQ(p.calls, c.calls) << c.msg;
    }
}

TEST_F(QorWindowTest, PenPositionIsTakenUnsigned)
{
    Probe p;
    ASSERT_EQ(p.Create(u"pen", nullptr, nullptr, u"PenClass", 0, 0, 240, 320, 0, 0), 1);
    p.answer = 0;
    // The low word 0x0010 is x and gives 16. The high word 0xFFFF is y and must give 65535; read
    // as signed it would be -1.
    SendMessageW(p.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM(DWORD(0xFFFF0010)));
    EXPECT_EQ(p.last_pos.x, 16u);
    EXPECT_EQ(p.last_pos.y, 65535u);
}

TEST_F(QorWindowTest, MessagesForAnUnboundOrForeignHandleGoToDefaultProcessing)
{
    Probe bound, other;
    ASSERT_EQ(bound.Create(u"a", nullptr, nullptr, u"BoundClass", 0, 0, 10, 10, 0, 0), 1);
    ASSERT_EQ(other.Create(u"b", nullptr, nullptr, u"OtherClass", 0, 0, 10, 10, 0, 0), 1);
    // The user-data word of one window names the object bound to another.
    SetWindowLongW(other.GetHwnd(), GWL_USERDATA, reinterpret_cast<LONG_PTR>(&bound));
    bound.calls.clear();
    // Had either probe received the message, its answer of -1 would have led to DefaultProc and
    // 77. The 0 shows that the message went past both objects.
    EXPECT_EQ(SendMessageW(other.GetHwnd(), WM_USER + 1, 0, 0), 0);
    EXPECT_TRUE(bound.calls.empty());
    SetWindowLongW(other.GetHwnd(), GWL_USERDATA, 0);
    EXPECT_EQ(SendMessageW(other.GetHwnd(), WM_USER + 1, 0, 0), 0);
    // Puts the binding back, so the messages at the end of this window find their own object
    // again.
    SetWindowLongW(other.GetHwnd(), GWL_USERDATA, reinterpret_cast<LONG_PTR>(&other));
}

TEST_F(QorWindowTest, DestroyForgetsTheHandleAndUnregistersTheClass)
{
    Probe p;
    p.keep_handle_on_destroy = true;
    ASSERT_EQ(p.Create(u"d", nullptr, nullptr, u"DestroyClass", 0, 0, 10, 10, 0, 0), 1);
    // A copy of the handle is needed, as the object no longer holds it once the window is
    // destroyed.
    HWND h = p.GetHwnd();
    DestroyWindow(h);
    // The probe's OnDestroy does not clear the handle, so this shows that the clearing does not
    // depend on the override.
    EXPECT_EQ(p.GetHwnd(), nullptr);
    EXPECT_EQ(p.calls.back(), "destroy");
    // The class is still ours until Destroy; then the name is free again.
    WNDCLASSW wc{};
    EXPECT_TRUE(GetClassInfoW(nullptr, u"DestroyClass", &wc));
    // The window is already gone here, and Destroy still answers 1 and gives up the class.
    EXPECT_EQ(p.Destroy(), 1);
    EXPECT_FALSE(GetClassInfoW(nullptr, u"DestroyClass", &wc));
    // The destructor of a live window destroys it and frees its class.
    {
        // Takes the class name used above once more, which also shows that it can be registered
        // again.
        Probe q;
        ASSERT_EQ(q.Create(u"q", nullptr, nullptr, u"DestroyClass", 0, 0, 10, 10, 0, 0), 1);
        h = q.GetHwnd();
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(GetClassInfoW(nullptr, u"DestroyClass", &wc));
}

TEST_F(QorWindowTest, DefaultClassNameAndClassStyle)
{
    // A null and an empty name must both lead to the default class. The cast gives the list one
    // element type, which nullptr and a text literal would not share.
    for (const WCHAR* name : {static_cast<const WCHAR*>(nullptr), u""}) {
        // Declared inside the loop, so its destructor frees the default class before the next pass
        // registers it again.
        Probe p;
        ASSERT_EQ(p.Create(u"default", nullptr, nullptr, name, 0, 0, 10, 10, 0, 0), 1);
        EXPECT_EQ(FindWindowW(u"QorClassDefault", u"default"), p.GetHwnd());
        WNDCLASSW wc{};
        ASSERT_TRUE(GetClassInfoW(nullptr, u"QorClassDefault", &wc));
        EXPECT_EQ(wc.style, 0x0203u);
        EXPECT_EQ(wc.lpfnWndProc, &QorWindowProc);
    }
}

TEST_F(QorWindowTest, SecondCreateWithClassAndTitleBringsTheFirstForward)
{
    Probe first, other, second;
    ASSERT_EQ(first.Create(u"Single", nullptr, nullptr, u"SingleClass", 0, 0, 240, 320, 0, WS_VISIBLE), 1);
    ASSERT_EQ(other.Create(u"Other", nullptr, nullptr, u"OtherClass", 0, 0, 240, 320, 0, WS_VISIBLE), 1);
    // The later window is in front at this point; without it, bringing the first one forward could
    // not be seen.
    EXPECT_EQ(GetForegroundWindow(), other.GetHwnd());
    EXPECT_EQ(second.Create(u"Single", nullptr, nullptr, u"SingleClass", 0, 0, 240, 320, 0, WS_VISIBLE), 0);
    EXPECT_EQ(second.GetHwnd(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), first.GetHwnd());
    // One class name serves one live window: another title with it makes nothing.
    EXPECT_EQ(second.Create(u"Another", nullptr, nullptr, u"SingleClass", 0, 0, 10, 10, 0, 0), 0);
}

// A second process runs Create with the same class and title and exits with its answer.
const peer::Register kCreatePeer("qor-create", [](const std::vector<std::string>&) {
    Probe p;
    // The calling test keeps a window of this class and title open, so 0 is expected here. An
    // answer of 1 would mean that this process made a second window.
    int r = p.Create(u"Kuvo Single", nullptr, nullptr, u"ClassSingle", 0, 0, 240, 320, 0, WS_VISIBLE);
    return r;
});

TEST_F(QorWindowTest, SecondCreateInAnotherProcessBringsTheFirstForwardAndAnswersZero)
{
    Probe first, other;
    ASSERT_EQ(first.Create(u"Kuvo Single", nullptr, nullptr, u"ClassSingle", 0, 0, 240, 320, 0, WS_VISIBLE), 1);
    ASSERT_EQ(other.Create(u"Other", nullptr, nullptr, u"OtherClass", 0, 0, 240, 320, 0, WS_VISIBLE), 1);
    pid_t pid = peer::Spawn("qor-create");
    // Waiting for the other process to exit comes first, so its Create has finished before the
    // foreground window is checked. The exit code is the answer of that Create.
    EXPECT_EQ(plat::testing::WaitExit(pid), 0);
    EXPECT_EQ(GetForegroundWindow(), first.GetHwnd());
}

TEST_F(QorWindowTest, QuitOrCloseReachOnCloseAndPostTheQuit)
{
    Probe p;
    ASSERT_EQ(p.Create(u"c", nullptr, nullptr, u"CloseClass", 0, 0, 10, 10, 0, 0), 1);
    for (UINT msg : {UINT(WM_QUIT), UINT(WM_CLOSE)}) {
        p.calls.clear();
        // The message is built by hand and dispatched directly, because a normal loop ends on
        // WM_QUIT and would not pass it to a window.
        MSG m{p.GetHwnd(), msg, 0, 0, 0, {0, 0}};
        EXPECT_EQ(DispatchMessageW(&m), 1);
        EXPECT_EQ(p.calls, std::vector<std::string>{"close"});
        MSG q;
        // Takes the posted quit out of the queue, so the second pass cannot mistake it for its
        // own.
        ASSERT_TRUE(PeekMessageW(&q, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(q.message, UINT(WM_QUIT));
        EXPECT_EQ(q.wParam, 0u);
    }
}

TEST_F(QorWindowTest, CloseDispatchesTheWindowsMessagesFirst)
{
    Probe p;
    ASSERT_EQ(p.Create(u"c", nullptr, nullptr, u"CloseClass", 0, 0, 10, 10, 0, 0), 1);
    // With 0 the commands count as handled, so no "default" entries appear between them in the
    // list.
    p.answer = 0;
    PostMessageW(p.GetHwnd(), WM_COMMAND, 1, 0);
    PostMessageW(p.GetHwnd(), WM_COMMAND, 2, 0);
    // Both commands are still waiting in the queue at this call. Close must deliver them in order
    // before it posts the quit, which carries the 6 as its exit code.
    p.Close(6);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"command 1", "command 2"}));
    MSG q;
    ASSERT_TRUE(PeekMessageW(&q, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.message, UINT(WM_QUIT));
    EXPECT_EQ(q.wParam, 6u);
    // Without a window, nothing.
    Probe none;
    // No window was created for this object, so there is nothing to close and no quit may be
    // posted.
    none.Close(1);
    EXPECT_FALSE(PeekMessageW(&q, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QorWindowTest, DoModalOnAnExistingWindowAnswersOneAndAMissingTemplateFails)
{
    Probe p;
    ASSERT_EQ(p.Create(u"m", nullptr, nullptr, u"ModalClass", 0, 0, 10, 10, 0, 0), 1);
    // The window is already open, so DoModal answers 1 at once and starts no modal run.
    EXPECT_EQ(p.DoModal(nullptr, nullptr, 130), 1);
    Probe d;
    EXPECT_EQ(d.DoModal(nullptr, nullptr, 999), -1);  // no such template
    EXPECT_EQ(d.GetHwnd(), nullptr);
}

// A modal run of a framework dialog: WM_INITDIALOG binds it, Enter ends it with IDOK.
TEST_F(QorWindowTest, DialogRunBindsTheObjectAndEndsWithItsCode)
{
    struct Dlg : Probe {
        LRESULT OnCreate(HWND h, WPARAM, LPARAM) override
        {
            calls.push_back("create");
            // Posted and not sent, so the command arrives only after OnCreate has returned. IDOK
            // is 1, which is recorded as "command 1".
            PostMessageW(h, WM_COMMAND, IDOK, 0);
            return 1;
        }
        LRESULT OnCommand(HWND h, WPARAM w, LPARAM) override
        {
            calls.push_back("command " + std::to_string(w));
            // The 42 given here is what the dialog call below returns.
            EndDialog(h, 42);
            return 0;
        }
    } dlg;
    // Nine words are the 18 bytes of a DLGTEMPLATE, which is copied over them; the variable part
    // of the template is then added behind it.
    std::vector<WORD> t(9, 0);
    DLGTEMPLATE head{0x80080048, 0, 0, 0, 0, 186, 95};
    std::memcpy(t.data(), &head, sizeof head);
    // The three zeros stand for no menu, the standard dialog class and an empty title. The font
    // size and the name of the font with its terminator follow.
    t.insert(t.end(), {0, 0, 0, 8, 'M', 'S', ' ', 'S', 'h', 'e', 'l', 'l', ' ', 'D', 'l', 'g', 0});
    // The object travels as the start parameter of the dialog, from which QorDialogProc binds it
    // when WM_INITDIALOG arrives.
    INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr, QorDialogProc,
                                        reinterpret_cast<LPARAM>(&dlg));
    EXPECT_EQ(r, 42);
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"create", "command 1", "destroy"}));
    EXPECT_EQ(dlg.GetHwnd(), nullptr);
}

// DoModal on the program's own templates (this test program's resources), nested: an outer
// screen opens an inner one, which ends first; then the outer ends with its own code.
TEST_F(QorWindowTest, DoModalRunsTheTemplateOfTheModuleAndNestsInOrder)
{
    // Static because the methods of a class declared inside a function cannot use that function's
    // ordinary local variables. It therefore keeps its content between runs and is cleared first.
    static std::vector<std::string> order;
    order.clear();
    struct Screen : Probe {
        UINT inner_id = 0;
        INT_PTR code = 0;
        LRESULT OnCreate(HWND h, WPARAM, LPARAM) override
        {
            RECT r;
            GetWindowRect(h, &r);
            order.push_back("open " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
            // The work is posted, so it starts from the message loop after the screen has finished
            // opening.
            PostMessageW(h, WM_USER + 1, 0, 0);
            return 1;
        }
        LRESULT OnUserMessage(HWND h, UINT, WPARAM, LPARAM) override
        {
            // Only the outer screen has a number here. The inner one keeps 0, so it opens nothing
            // further and goes straight to Close.
            if (inner_id) {
                Screen inner;
                inner.code = 7;
                // DoModal returns only when the inner screen has closed, so this entry comes after
                // the inner "open" line. The 7 is the code that the inner screen passed to Close.
                order.push_back("inner " + std::to_string(inner.DoModal(h, GetModuleHandleW(nullptr), inner_id)));
                // Running again while open only brings it forward.
                EXPECT_EQ(DoModal(nullptr, GetModuleHandleW(nullptr), inner_id), 1);
            }
            // Ends the screen's own modal run with its code: 7 for the inner one first, then 3 for
            // the outer.
            Close(int(code));
            return 0;
        }
    };
    Screen outer;
    outer.inner_id = 131;
    outer.code = 3;
    EXPECT_EQ(outer.DoModal(nullptr, GetModuleHandleW(nullptr), 130), 3);
    // Dialog units of the system font: 186 x 95 and 200 x 205 on this screen.
    EXPECT_EQ(order, (std::vector<std::string>{"open 232x154", "open 250x333", "inner 7"}));
    EXPECT_EQ(outer.GetHwnd(), nullptr);
}
