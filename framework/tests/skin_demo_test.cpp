// The demonstration screen on the skinned screen base: its picture in every colour scheme at
// both resolutions, soft keys, paints of parts of the screen, and a modal screen over another.
#include <gtest/gtest.h>
#include <windows.h>

#include <aygshell.h>

#include <string>
#include <vector>

#include "../../Dialrules/DialrulesSkin.h"
#include "QorColorScheme.h"
#include "QorSkinPainter.h"
#include "SkinDemo.h"
#include "modal_steps.h"
#include "skin_screen_test.h"
#include "geometry.h"

namespace {

using skinscreen::As565;

const char* const kSchemes[6] = {"green", "blue", "orange", "pink", "purple", "red"};

// The demonstration runs on the Dialrules skin (skin_demo_test.rc).
class SkinDemoTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override { QorSetSkinProgram(&DialrulesSkin); }
    void TearDown() override
    {
        QorColorScheme = 0;
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
    // The program's shared skin: a painter (given the desktop window and the module, as
    // Dialrules does, when `skinned`) and the back buffer.
    void MakeSkin(bool skinned)
    {
        painter_.Reset();
        painter_.m_hwnd = nullptr;
        painter_.m_module = nullptr;
        buffer_.Destroy();
        if (skinned) {
            ASSERT_EQ(S_OK, painter_.SetWindow(GetDesktopWindow(), module_));
            ASSERT_EQ(S_OK, painter_.Build());
        }
    }
    // Opens the demonstration as a top-level screen and waits until it is painted.
    void Open(CSkinDemoWnd& demo, int showTitle = 1, int showSoftKeys = 1)
    {
        ASSERT_EQ(1, demo.SetSkin(&buffer_, &painter_, showTitle, showSoftKeys));
        ASSERT_EQ(1, demo.Create(u"Skin Demo", nullptr, module_, u"SkinDemoClass", 0, 0, 100, 100, 0, WS_VISIBLE));
        Pump();
        ASSERT_GT(demo.paints, 0);
    }
    uint32_t ScreenPixel(int x, int y)
    {
        uint32_t rgb = 0;
        EXPECT_TRUE(plat::ReadScreenPixel(x, y, &rgb));
        return rgb;
    }
    static uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

    CQorSkinPainter painter_;
    CQorBitmap buffer_;
};

}  // namespace

TEST_F(SkinDemoTest, EverySchemeAtBothResolutions)
{
    for (const char* screen : {"qvga", "vga"}) {
        StartDevice(screen);
        for (int skinned = 1; skinned >= 0; --skinned) {
            MakeSkin(skinned);
            for (int scheme = 0; scheme < (skinned ? 6 : 1); ++scheme) {
                const std::string name =
                    skinned ? std::string(kSchemes[scheme]) + "_" + screen : std::string("plain_") + screen;
                SCOPED_TRACE(name);
                QorColorScheme = scheme;
                CSkinDemoWnd demo(u"Skin Demo");
                Open(demo);
                // Full screen and in front, whatever size it was made at.
                RECT r;
                GetWindowRect(demo.GetHwnd(), &r);
                EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), r.right - r.left);
                EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), r.bottom - r.top);
                EXPECT_EQ(demo.GetHwnd(), GetForegroundWindow());
                for (const plat::WindowInfo& w : plat::ListWindows())
                    if (w.hwnd == demo.GetHwnd()) {
                        EXPECT_EQ(DWORD(SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON), w.fullscreen);
                    }
                // The bars come from the painter's images; the accent text is the scheme's.
                EXPECT_EQ(Rgb(painter_.m_titleBar.GetPixel(1, 1)), ScreenPixel(1, 1));
                const int S = GetSystemMetrics(SM_CXICON) * 3 / 4, W = GetSystemMetrics(SM_CXSCREEN);
                EXPECT_EQ(Rgb(As565(RGB(0x41, 0x41, 0x41))), ScreenPixel(W / 2 - 1, r.bottom - S + S / 2));
                EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/skin_demo_" + name + ".png"));
                demo.Destroy();
                Pump();
            }
        }
    }
}

TEST_F(SkinDemoTest, ModalScreenOverAnotherReturnsItsCodeAndTheScreenBelowComesBack)
{
    struct Case {
        const char* how;
        INT_PTR result;
    } cases[] = {{"left soft key", 1}, {"tap on the right half", 2}};
    StartDevice("qvga");
    MakeSkin(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CSkinDemoWnd below(u"Skin Demo");
        Open(below);
        int w = 0, h = 0;
        const std::vector<uint8_t> before = Screen(&w, &h);
        EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/skin_demo_green_qvga.png"));

        CSkinDemoWnd modal(u"Second Screen");
        ASSERT_EQ(1, modal.SetSkin(&buffer_, &painter_, 1, 1));
        bool shot = false;
        std::vector<uint8_t> modalPicture;
        // The screen below keeps a timer, whose ticks the modal run dispatches: once the modal
        // screen has slid in, painted and come to the front, the user takes a picture of it and
        // presses a soft key.
        modalsteps::StepRunner runner(
            {modalsteps::StepShown([&] { return modal.GetHwnd(); }),
             [&] {
                 EXPECT_GT(modal.paints, 0);
                 EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/skin_demo_modal_qvga.png"));
                 int mw = 0, mh = 0;
                 modalPicture = Screen(&mw, &mh);
                 shot = true;
             },
             [&] {
                 if (c.result == 1)
                     plat::InjectKeyPress(VK_F1);
                 else
                     plat::InjectTap(200, 310);
             }},
            [&] { modal.Close(99); });
        below.onTimer = [&] { runner.Tick(); };
        SetTimer(below.GetHwnd(), 5, 30, nullptr);
        const INT_PTR result = modal.ShowModal(below.GetHwnd(), module_, 1);
        KillTimer(below.GetHwnd(), 5);
        below.onTimer = nullptr;
        EXPECT_TRUE(runner.AllRan());
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(shot);
        EXPECT_EQ(c.result == 1 ? 1 : 0, modal.leftKeys);
        EXPECT_EQ(c.result == 2 ? 1 : 0, modal.rightKeys);
        EXPECT_EQ(nullptr, modal.GetHwnd());
        // Before the screen below has painted again: after a result of 1 its last picture has slid
        // back; after any other result the modal screen's picture is still there.
        {
            int sw = 0, sh = 0;
            const std::vector<uint8_t> now = Screen(&sw, &sh);
            EXPECT_TRUE(now == (c.result == 1 ? before : modalPicture));
        }

        // The screen below is in front again and shows exactly what it showed before.
        Pump();
        EXPECT_EQ(below.GetHwnd(), GetForegroundWindow());
        int w2 = 0, h2 = 0;
        EXPECT_TRUE(before == Screen(&w2, &h2));
        EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/skin_demo_green_qvga.png"));
        below.Destroy();
        Pump();
    }
}

TEST_F(SkinDemoTest, NothingRunsOrPaintsWithoutASkin)
{
    StartDevice("qvga");
    CSkinDemoWnd demo(u"Skin Demo");
    EXPECT_EQ(0, demo.SetSkin(nullptr, &painter_, 1, 1));
    EXPECT_EQ(0, demo.SetSkin(&buffer_, nullptr, 1, 1));
    EXPECT_EQ(0, demo.ShowModal(nullptr, module_, 1));
    EXPECT_EQ(nullptr, demo.GetHwnd());
    ASSERT_EQ(1, demo.SetSkin(&buffer_, &painter_, 1, 1));
    EXPECT_EQ(0, demo.ShowModal(nullptr, nullptr, 0));  // no module
    RECT client{0, 0, 240, 320};
    CSkinDemoWnd bare(u"Bare");
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(0, bare.OnDraw(nullptr, dc, &client));
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(0, bare.contentDraws);
}

TEST_F(SkinDemoTest, LayoutFollowsTheScreen)
{
    struct Case {
        const char* screen;
        RECT title, softKeys, content;
    } cases[] = {
        {"qvga", {0, 0, 240, 21}, {0, 296, 240, 320}, {5, 22, 235, 295}},
        {"vga", {0, 0, 480, 42}, {0, 592, 480, 640}, {10, 43, 470, 591}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        StartDevice(c.screen);
        MakeSkin(false);
        CSkinDemoWnd demo(u"Skin Demo");
        Open(demo);
        EXPECT_EQ(c.title, demo.TitleRect());
        EXPECT_EQ(c.softKeys, demo.SoftKeyBarRect());
        EXPECT_EQ(c.content, demo.ContentRect());
        EXPECT_EQ(c.title.right, buffer_.Width());
        EXPECT_EQ(c.softKeys.bottom, buffer_.Height());
        demo.Destroy();
    }
}

TEST_F(SkinDemoTest, SoftKeysFromKeysAndTaps)
{
    StartDevice("qvga");
    MakeSkin(false);
    struct Input {
        const char* what;
        int vk, x, y;  // a key when vk is set, else a tap
        int left, right;
    };
    const Input withBar[] = {
        {"left soft key", VK_F1, 0, 0, 1, 0},     {"right soft key", VK_F2, 0, 0, 0, 1},
        {"another key", VK_F3, 0, 0, 0, 0},       {"tap left of the middle", 0, 119, 310, 1, 0},
        {"tap on the middle", 0, 120, 310, 0, 1}, {"tap on the bar's top row", 0, 10, 296, 1, 0},
        {"tap above the bar", 0, 10, 295, 0, 0},
    };
    const Input withoutBar[] = {
        {"tap where the bar would be", 0, 10, 310, 0, 0},
        {"left soft key", VK_F1, 0, 0, 1, 0},
        {"right soft key", VK_F2, 0, 0, 0, 1},
    };
    for (int bar = 1; bar >= 0; --bar) {
        CSkinDemoWnd demo(u"Skin Demo");
        demo.closeOnKeys = 0;
        Open(demo, 1, bar);
        for (const Input& in : bar ? std::vector<Input>(std::begin(withBar), std::end(withBar))
                                   : std::vector<Input>(std::begin(withoutBar), std::end(withoutBar))) {
            SCOPED_TRACE(std::string(in.what) + (bar ? "" : " (no soft-key bar)"));
            demo.leftKeys = demo.rightKeys = 0;
            if (in.vk)
                ASSERT_TRUE(plat::InjectKeyPress(UINT(in.vk)));
            else
                ASSERT_TRUE(plat::InjectTap(in.x, in.y));
            Pump();
            EXPECT_EQ(in.left, demo.leftKeys);
            EXPECT_EQ(in.right, demo.rightKeys);
        }
        // The base's answers: handled keys and bar taps 1, everything else -1.
        CQorWindow::Position inBar{10, 310}, outside{10, 100};
        EXPECT_EQ(bar ? 1 : -1, demo.CQorSkinWnd::OnLButtonUp(demo.GetHwnd(), &inBar));
        EXPECT_EQ(-1, demo.CQorSkinWnd::OnLButtonUp(demo.GetHwnd(), &outside));
        EXPECT_EQ(1, demo.CQorSkinWnd::OnKeyUp(demo.GetHwnd(), VK_F2, 0));
        EXPECT_EQ(-1, demo.CQorSkinWnd::OnKeyUp(demo.GetHwnd(), VK_RETURN, 0));
        EXPECT_EQ(1, SendMessageW(demo.GetHwnd(), WM_ERASEBKGND, 0, 0));
        demo.Destroy();
        Pump();
    }
}

TEST_F(SkinDemoTest, PaintsOnlyTheDirtyParts)
{
    StartDevice("qvga");
    MakeSkin(true);
    CSkinDemoWnd demo(u"Skin Demo");
    Open(demo);
    const HWND hwnd = demo.GetHwnd();
    const uint32_t title = ScreenPixel(3, 3), content = ScreenPixel(120, 150);
    auto scribble = [&](RECT r) {
        HDC dc = GetDC(hwnd);
        QorFillRect(dc, r, RGB(255, 0, 0));
        ReleaseDC(hwnd, dc);
    };

    // A dirty rectangle wholly inside the title bar: no content drawn, the title copied.
    scribble(RECT{0, 0, 240, 10});
    const int draws = demo.contentDraws;
    RECT top{0, 0, 240, 10};
    InvalidateRect(hwnd, &top, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(draws, demo.contentDraws);
    EXPECT_EQ(title, ScreenPixel(3, 3));

    // Content that answers 0 stops the paint: the screen keeps what it had, although the bars
    // were drawn into the back buffer.
    scribble(RECT{0, 0, 240, 320});
    QorFillRect(buffer_.m_hDC, RECT{0, 0, 240, 320}, RGB(0, 0, 255));
    demo.contentResult = 0;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(draws + 1, demo.contentDraws);
    EXPECT_EQ(0xF80000u, ScreenPixel(3, 3));
    EXPECT_EQ(0xF80000u, ScreenPixel(120, 150));
    EXPECT_EQ(painter_.m_titleBar.GetPixel(3, 3), buffer_.GetPixel(3, 3));

    // The next full paint shows the screen again.
    demo.contentResult = 1;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(title, ScreenPixel(3, 3));
    EXPECT_EQ(content, ScreenPixel(120, 150));

    // A back buffer of another width is dropped by WM_SIZE and made again at the next paint.
    buffer_.Destroy();
    ASSERT_EQ(S_OK, buffer_.CreateSized(nullptr, 100, 80, FALSE, TRUE, FALSE, 16));
    SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(240, 320));
    EXPECT_TRUE(buffer_.IsEmpty());
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(240, buffer_.Width());
    EXPECT_EQ(320, buffer_.Height());
    EXPECT_EQ(content, ScreenPixel(120, 150));
    demo.Destroy();
}

TEST_F(SkinDemoTest, WithoutTitleBarTheBackgroundStartsAtTheTopUnderItsTitleLine)
{
    StartDevice("qvga");
    MakeSkin(true);
    CSkinDemoWnd demo(u"Skin Demo");
    Open(demo, 0, 1);
    // No title bar: the background is not moved down, and its title line lies over its top.
    const uint32_t top = ScreenPixel(120, 0), below = ScreenPixel(120, QorScreenMargin() + 2);
    EXPECT_NE(Rgb(painter_.m_titleBar.GetPixel(120, 0)), top);
    EXPECT_EQ(Rgb(painter_.m_background.GetPixel(120, QorScreenMargin() + 2)), below);
    EXPECT_NE(Rgb(painter_.m_background.GetPixel(120, 0)), top);  // the title line blended again
    EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/skin_demo_notitle_qvga.png"));
}
