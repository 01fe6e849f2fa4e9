// Modal dialogs, nested modal loops, message boxes and beeps.
#include <atomic>
#include <cstdlib>
#include <semaphore>
#include <string>
#include <thread>

#include "window_fixture.h"
#include "plat/device.h"

using namespace usertest;

namespace {

// The suite's empty template: no controls, no caption, 8-point "MS Shell Dlg".
std::vector<WORD> EmptyTemplate(short cx = 186, short cy = 95)
{
    std::vector<WORD> t(9, 0);
    // The nine words above are exactly the 18 bytes of this header: two 4-byte styles, a 2-byte
    // control count and four 2-byte coordinates. The menu, class and title follow it in that
    // order, and the font size and face name come last because the 0x40 bit of the style
    // (DS_SETFONT) announces them.
    DLGTEMPLATE h{0x80080048, 0, 0, 0, 0, cx, cy};
    std::memcpy(t.data(), &h, sizeof h);
    t.push_back(0);  // no menu
    t.push_back(0);  // default class
    t.push_back(0);  // no title
    t.push_back(8);
    for (char16_t c : std::u16string(u"MS Shell Dlg")) t.push_back(c);
    t.push_back(0);
    return t;
}

// What the dialogs went through, in order. The tests compare the whole list, so an extra or
// swapped entry fails them too.
std::vector<std::string> g_events;
// Global because NestingProc opens the inner dialog from the same template while the outer one
// still runs.
std::vector<WORD> g_template;

// Serves both levels of nesting: the creation parameter is the depth, 1 for the outer dialog and 2
// for the inner. Normally the inner ends with 22 and the outer then with 11. With QUIT_INSIDE set
// neither calls EndDialog, and only the quit message can end them.
INT_PTR CALLBACK NestingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        // Posted rather than acted on here, so that the next step runs from the dialog's own modal
        // loop, after initialisation is over.
        PostMessageW(hwnd, WM_USER, 0, 0);
        return TRUE;
    case WM_USER: {
        int depth = int(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (depth == 1) {
            // Blocks inside the outer dialog's handler until the inner one is gone, so "inner" is
            // recorded before the outer dialog can end and "outer" is recorded.
            INT_PTR inner = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(g_template.data()), hwnd,
                                                    NestingProc, 2);
            g_events.push_back("inner " + std::to_string(inner));
            if (!std::getenv("QUIT_INSIDE")) EndDialog(hwnd, 11);
        } else if (std::getenv("QUIT_INSIDE")) {
            // Posted while the program's loop and both modal loops are on the stack. The test
            // expects 0 from both dialogs and 5 from the program, so the code has to pass through
            // each loop.
            PostQuitMessage(5);
        } else {
            EndDialog(hwnd, 22);
        }
        return TRUE;
    }
    case WM_COMMAND:
        g_events.push_back("command " + std::to_string(LOWORD(wParam)));
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    case WM_KEYDOWN: g_events.push_back("keydown " + std::to_string(wParam)); return TRUE;
    }
    return FALSE;
}

class DialogTest : public WindowTest {
protected:
    // The event list, the template and the environment belong to the whole process, so what one
    // test leaves there would reach the next.
    void SetUp() override
    {
        WindowTest::SetUp();
        g_events.clear();
        g_template = EmptyTemplate();
        unsetenv("QUIT_INSIDE");
    }
    void TearDown() override
    {
        unsetenv("QUIT_INSIDE");
        unsetenv("DORVANE_MESSAGEBOX_ANSWER");
        WindowTest::TearDown();
    }

    // The program's loop: a posted WM_USER opens the outer dialog.
    int RunProgram(HWND main)
    {
        // The outer dialog is opened from within a dispatched message, which puts its modal loop
        // inside the GetMessageW loop below. The owner has to be enabled before the run and again
        // as soon as it returns, also when a quit ended it.
        Hook() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (h != main || msg != WM_USER) return false;
            EXPECT_FALSE(IsWindowEnabled(main) == FALSE);
            INT_PTR outer = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(g_template.data()), main,
                                                    NestingProc, 1);
            g_events.push_back("outer " + std::to_string(outer));
            EXPECT_TRUE(IsWindowEnabled(main));
            // With QUIT_INSIDE the inner dialog has already asked to quit with 5; a second request
            // here would put 3 in place of the code under test.
            if (!std::getenv("QUIT_INSIDE")) PostQuitMessage(3);
            *r = 0;
            return true;
        };
        PostMessageW(main, WM_USER, 0, 0);
        MSG m;
        // GetMessageW returns 0 for WM_QUIT and leaves the exit code in wParam, which is what the
        // tests check.
        while (GetMessageW(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        return int(m.wParam);
    }
};

}  // namespace

TEST_F(DialogTest, NestedModalDialogsEndInOrderInsideTheProgramLoop)
{
    HWND main = Make(u"main");
    EXPECT_EQ(RunProgram(main), 3);
    EXPECT_EQ(g_events, (std::vector<std::string>{"inner 22", "outer 11"}));
}

TEST_F(DialogTest, QuitDuringAModalRunEndsEveryLoopAndTheProgram)
{
    setenv("QUIT_INSIDE", "1", 1);
    HWND main = Make(u"main");
    EXPECT_EQ(RunProgram(main), 5);
    EXPECT_EQ(g_events, (std::vector<std::string>{"inner 0", "outer 0"}));
}

TEST_F(DialogTest, EnterBecomesOkWhileArrowsArriveAsKeys)
{
    HWND main = Make(u"main");
    // Runs when the dialog's modal loop dispatches the message posted from WM_INITDIALOG, so the
    // keys are injected once that loop is running.
    Hook() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_USER) return false;
        plat::InjectKeyPress(VK_DOWN);
        plat::InjectKeyPress(VK_RETURN);
        return false;
    };
    // The dialog is foreground and focused once shown: keys reach it.
    auto proc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            PostMessageW(HWND(lParam), WM_USER, 0, 0);
            return TRUE;
        }
        // DM_GETDEFID has the same number as WM_USER. Passed on unchanged, a query for the default
        // button would reach NestingProc's nesting step, read depth 0 because no depth was stored
        // here, and end the dialog with 22 instead of IDOK.
        return NestingProc(hwnd, msg == WM_USER ? WM_NULL : msg, wParam, lParam);
    };
    INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(g_template.data()), main, proc,
                                        LPARAM(main));
    EXPECT_EQ(r, IDOK);
    // 40 is VK_DOWN, delivered as a key; Enter leaves no keydown entry and shows up only as
    // command 1, which is IDOK.
    EXPECT_EQ(g_events, (std::vector<std::string>{"keydown 40", "command 1"}));
}

namespace {

// A window of another thread, as of another program, that comes up when asked and stays until
// the end.
class OtherWindow {
public:
    // One thread creates and destroys the window, since a window can only be destroyed by the
    // thread that made it. wake_ starts each of its two steps and shown_ reports the first as
    // done. Show may be called at most once: a second call would wake the thread to destroy the
    // window and then wait for a shown_ that never comes.
    OtherWindow()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"OtherWindow";
        RegisterClassW(&wc);
        thread_ = std::thread([this] {
            wake_.acquire();
            // Woken by the destructor without a Show: there is no window to make or destroy.
            if (over_) return;
            hwnd_ = CreateWindowExW(0, u"OtherWindow", u"other", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                                    nullptr);
            ShowWindow(hwnd_, SW_SHOW);
            shown_.release();
            wake_.acquire();
            DestroyWindow(hwnd_);
        });
    }
    ~OtherWindow()
    {
        // Set before the wake, so that a thread still at its first wait sees it and leaves. The
        // join comes before the class is unregistered because that fails while a window of the
        // class exists.
        over_ = true;
        wake_.release();
        thread_.join();
        UnregisterClassW(u"OtherWindow", nullptr);
    }
    // Shows the window; it is the foreground window when this returns.
    HWND Show()
    {
        wake_.release();
        shown_.acquire();
        return hwnd_;
    }
    HWND hwnd() const { return hwnd_; }

private:
    std::atomic<bool> over_{false};
    std::atomic<HWND> hwnd_{nullptr};
    std::binary_semaphore wake_{0}, shown_{0};
    std::thread thread_;
};

// EndingProc is a plain function and cannot capture the test's local object. It follows this
// pointer only while g_showAt is nonzero, so the test sets the pointer first and clears g_showAt
// once the dialog has returned.
OtherWindow* g_other = nullptr;
UINT g_showAt = 0;  // the dialog's message at which the other window comes up

// The other window is shown before the message is acted on: at WM_USER it is in front before
// EndDialog is called, at WM_DESTROY it arrives when the dialog is already going away.
INT_PTR CALLBACK EndingProc(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    if (g_showAt && msg == g_showAt) g_other->Show();
    if (msg == WM_INITDIALOG) PostMessageW(hwnd, WM_USER, 0, 0);
    if (msg == WM_USER) EndDialog(hwnd, 7);
    return msg == WM_INITDIALOG;
}

struct EndingCase {
    const char* name;
    UINT showAt;  // 0: no other window comes up
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class DialogEnding : public DialogTest, public ::testing::WithParamInterface<EndingCase> {};

}  // namespace

// Another program's window that comes up while a modal dialog ends stays in front: the dialog's
// owner takes the foreground back only from the dialog itself, never from a window that took it
// from the dialog meanwhile.
TEST_P(DialogEnding, TheOwnerTakesTheForegroundOnlyFromTheDialog)
{
    HWND main = Make(u"main");
    // Lives until the end of the test, so its window is still up when the foreground is checked.
    OtherWindow other;
    g_other = &other;
    g_showAt = GetParam().showAt;
    INT_PTR r =
        DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(g_template.data()), main, EndingProc, 0);
    g_showAt = 0;
    EXPECT_EQ(r, 7);
    if (GetParam().showAt)
        EXPECT_EQ(GetForegroundWindow(), other.hwnd()) << "the dialog's owner came in front of the other window";
    else
        EXPECT_EQ(GetForegroundWindow(), main) << "the dialog's owner is not in front again";
}

INSTANTIATE_TEST_SUITE_P(Ending, DialogEnding,
                         ::testing::Values(EndingCase{"NoOtherWindow", 0}, EndingCase{"ShownBeforeTheEnd", WM_USER},
                                           EndingCase{"ShownAsTheDialogGoes", WM_DESTROY}),
                         [](const ::testing::TestParamInfo<EndingCase>& i) { return std::string(i.param.name); });

TEST_F(DialogTest, MissingTemplateFails)
{
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, nullptr, nullptr, NestingProc, 0), -1);
    HWND plain = Make(u"plain");
    EXPECT_FALSE(EndDialog(plain, 1));
}

TEST_F(DialogTest, MessageBoxesAnswerAsScriptedAndAreRecorded)
{
    // Each row sets or clears both sources afresh, so no answer carries over from the row before.
    // The recorded boxes are indexed by row further down.
    struct Case {
        const char* env;
        const char* setting;
        UINT type;
        int answer;
    } cases[] = {
        {nullptr, nullptr, MB_YESNO, IDNO},  // safe default
        {nullptr, nullptr, MB_OK, IDOK},
        {nullptr, "yes", MB_YESNO, IDYES},          // device setting
        {"no", "yes", MB_YESNO, IDNO},              // the environment wins
        {"6", nullptr, MB_YESNOCANCEL, IDYES},      // by number
        {"retry", nullptr, MB_OKCANCEL, IDCANCEL},  // not one of its buttons: the default
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv("DORVANE_MESSAGEBOX_ANSWER", c.env, 1);
        else
            unsetenv("DORVANE_MESSAGEBOX_ANSWER");
        plat::SetDeviceSetting("messagebox_answer", c.setting ? c.setting : "");
        EXPECT_EQ(MessageBoxW(nullptr, u"Block\tthis caller?", u"Dialcore", c.type), c.answer)
            << (c.env ? c.env : "-") << " " << (c.setting ? c.setting : "-");
    }
    auto boxes = plat::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), std::size(cases));
    EXPECT_EQ(boxes[0].caption, u"Dialcore");
    // The tab in the text passed in is recorded as a space.
    EXPECT_EQ(boxes[0].text, u"Block this caller?");
    EXPECT_EQ(boxes[2].answer, IDYES);
    EXPECT_EQ(boxes[4].type, UINT(MB_YESNOCANCEL));

    MessageBeep(MB_ICONHAND);
    MessageBeep(MB_OK);
    EXPECT_EQ(plat::RecordedBeeps(), (std::vector<UINT>{MB_ICONHAND, MB_OK}));
}

// With a desktop window and nothing scripted, the user answers a message box with the keys.
TEST(MessageBoxWindow, TheUserAnswersWithTheSoftKeys)
{
    plat::testing::TempDevice device;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DISPLAY", ":dorvane-test", 1);
    std::string error;
    bool started = plat::StartServerProcess(false, &error);
    // DISPLAY is set only around the server's start, and removed before the assertion so that a
    // failed start does not leave it behind.
    unsetenv("DISPLAY");
    ASSERT_TRUE(started) << error;
    plat::ScreenInfo screen;
    ASSERT_TRUE(plat::GetScreenInfo(&screen));
    if (!screen.desktop) {
        plat::StopServer();
        GTEST_SKIP() << "built without the desktop window";
    }
    struct Case {
        UINT type;
        UINT key;
        int answer;
    } cases[] = {{MB_YESNO, VK_F1, IDYES}, {MB_YESNO, VK_F2, IDNO}, {MB_OKCANCEL | MB_DEFBUTTON2, VK_RETURN, IDCANCEL}};
    for (const Case& c : cases) {
        // MessageBoxW blocks this thread until it is answered, so the key has to come from another
        // one. It is joined within the same round because it refers to the loop's case.
        std::thread user([&] {
            // Once it is the foreground window, keys reach it.
            if (!plat::testing::WaitFor([] {
                    HWND box = FindWindowW(u"Dorvane MessageBox", u"Question");
                    return box && GetForegroundWindow() == box;
                }))
                return;
            plat::InjectKeyPress(c.key);
        });
        EXPECT_EQ(MessageBoxW(nullptr, u"Block this caller?", u"Question", c.type), c.answer);
        user.join();
    }
    auto boxes = plat::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].answer, IDNO);
    plat::StopServer();
}

// With "screen" scripted the box is shown even without a desktop window, and the user answers.
TEST_F(DialogTest, AMessageBoxScriptedAsScreenIsAnsweredByTheUser)
{
    plat::SetDeviceSetting("messagebox_answer", "screen");
    std::thread user([] {
        if (!plat::testing::WaitFor([] {
                HWND box = FindWindowW(u"Dorvane MessageBox", u"Delete");
                return box && GetForegroundWindow() == box;
            }))
            return;
        plat::InjectKeyPress(VK_F1);
    });
    EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"Delete all calls?", u"Delete", MB_YESNO));
    user.join();
    plat::SetDeviceSetting("messagebox_answer", "");
    auto boxes = plat::RecordedMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(IDYES, boxes.back().answer);
}

TEST_F(DialogTest, PopupMenuChoosesByKeysOrPenAndPostsTheCommand)
{
    HWND owner = Make(u"owner");
    HMENU menu = CreatePopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 101, u"One"));
    ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_GRAYED, 102, u"Two"));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 103, u"Three"));
    auto user = [](std::function<void(HWND)> act) {
        // Copies the action, as the parameter is gone once this function returns while the thread
        // still needs it.
        return std::thread([act] {
            HWND popup = nullptr;
            // Once it is the foreground window, keys reach it.
            if (plat::testing::WaitFor([&] {
                    popup = FindWindowW(u"Dorvane PopupMenu", nullptr);
                    return popup && GetForegroundWindow() == popup;
                }))
                act(popup);
        });
    };
    // Down skips the separator and the grayed item.
    std::thread t = user([](HWND) {
        plat::InjectKeyPress(VK_DOWN);
        plat::InjectKeyPress(VK_DOWN);
        plat::InjectKeyPress(VK_RETURN);
    });
    EXPECT_TRUE(TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, 13, 320, owner, nullptr));
    t.join();
    EXPECT_EQ(Count(owner, WM_ENTERMENULOOP), 1);
    EXPECT_EQ(Count(owner, WM_EXITMENULOOP), 1);
    // The command is posted, not sent, so it is still queued when the menu call returns. Clearing
    // the log first and pumping afterwards shows that it came from the queue.
    Log().clear();
    Pump();
    std::vector<WPARAM> commands;
    for (auto& r : Log())
        if (r.msg == WM_COMMAND) commands.push_back(r.wParam);
    EXPECT_EQ(commands, std::vector<WPARAM>{103});

    // With TPM_RETURNCMD the tapped item is the answer; a tap outside chooses nothing.
    t = user([](HWND popup) {
        RECT r;
        GetWindowRect(popup, &r);
        // A point just inside the popup's top left corner falls on the first item, hence the
        // expected 101.
        plat::InjectTap(r.left + 5, r.top + 2);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr), 101);
    t.join();
    // The menu's bottom edge is at y = 100, so the last pixel of the 240 by 320 screen lies
    // outside it.
    t = user([](HWND popup) { plat::InjectTap(239, 319); });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_BOTTOMALIGN, 0, 100, owner, nullptr), 0);
    t.join();
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_FALSE(TrackPopupMenuEx(menu, 0, 0, 0, owner, nullptr));
}
