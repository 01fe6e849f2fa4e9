// The skin painter: geometry and colours of the cached images at both resolutions, the skin
// image over the background, and what each Draw operation copies.
#include "QorSkinPainter.h"

#include "../../Dialrules/DialrulesSkin.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "skin_screen_test.h"
#include "geometry.h"

namespace {

using skinscreen::As565;

// The tests stand for Dialrules, whose painter loads its background skin image.
class QorSkinPainterTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override { QorSetSkinProgram(&DialrulesSkin); }
    void TearDown() override
    {
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
};

// A 16-bit back buffer of the screen's size filled with one colour.
void Target(CQorBitmap& b, int w, int h, COLORREF fill)
{
    ASSERT_EQ(S_OK, b.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 16));
    QorFillRect(b.m_hDC, RECT{0, 0, w, h}, fill);
}

}  // namespace

TEST_F(QorSkinPainterTest, BuildsBarsAndBackgroundAtTheScreensSize)
{
    struct Case {
        const char* screen;
        int W, H, T, S, m, split;
    } cases[] = {{"qvga", 240, 320, 16, 24, 5, 168}, {"vga", 480, 640, 32, 48, 10, 336}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        StartDevice(c.screen);
        CQorSkinPainter painter;  // no window: the gradients alone
        HDC dc = GetDC(nullptr);
        painter.BuildBackground(dc);
        painter.BuildTitleBar(dc);
        painter.BuildSoftKeyBar(dc);
        ReleaseDC(nullptr, dc);

        EXPECT_EQ((RECT{0, 0, c.W, c.T}), painter.TitleBarRect());
        EXPECT_EQ((RECT{0, 0, c.W, c.m}), painter.TitleLineRect());
        EXPECT_EQ((RECT{0, c.H - c.S, c.W, c.H}), painter.SoftKeyBarRect());
        EXPECT_EQ(c.W, painter.m_background.Width());
        EXPECT_EQ(c.H, painter.m_background.Height());
        EXPECT_EQ(c.m, painter.m_titleLine.Height());
        EXPECT_EQ(16, painter.m_background.Depth());

        // Title bar: two gradients, the second starting at T/3.
        CQorBitmap& tb = painter.m_titleBar;
        EXPECT_EQ(c.T, tb.Height());
        EXPECT_EQ(As565(RGB(0xED, 0xF5, 0xF8)), tb.GetPixel(7, 0));
        EXPECT_EQ(As565(RGB(0xB6, 0xBA, 0xBC)), tb.GetPixel(7, c.T / 3));
        EXPECT_NE(tb.GetPixel(7, c.T / 3 - 1), tb.GetPixel(7, c.T / 3));

        // Soft-key bar: two gradients split at S/3 and the two dividers in the middle.
        CQorBitmap& sb = painter.m_softKeyBar;
        EXPECT_EQ(c.S, sb.Height());
        EXPECT_EQ(As565(RGB(0x98, 0x98, 0x98)), sb.GetPixel(3, 0));
        EXPECT_EQ(As565(RGB(0x64, 0x64, 0x64)), sb.GetPixel(3, c.S / 3));
        for (int y = 0; y < c.S; ++y) {
            const bool line = y >= c.S / 8 && y < c.S - c.S / 8;
            EXPECT_EQ(line, sb.GetPixel(c.W / 2 - 1, y) == As565(RGB(0x41, 0x41, 0x41))) << y;
            EXPECT_EQ(line, sb.GetPixel(c.W / 2, y) == As565(RGB(0x96, 0x98, 0x97))) << y;
        }

        // Background: a darker left 70 % and a lighter right 30 %; no skin picture over it.
        CQorBitmap& bg = painter.m_background;
        EXPECT_EQ(As565(RGB(0x66, 0x66, 0x66)), bg.GetPixel(c.split - 1, 0));
        EXPECT_EQ(As565(RGB(0x6A, 0x6A, 0x6A)), bg.GetPixel(c.split, 0));
        EXPECT_EQ(0, bg.GetAlpha(0, 0));
        EXPECT_EQ(0, painter.m_titleLine.GetAlpha(3, 1));  // nothing to blend without a skin
    }
}

TEST_F(QorSkinPainterTest, SkinImageLiesOverTheGradientsOnlyWithWindowAndModule)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        StartDevice(screen);
        CQorSkinPainter plain, skinned;
        EXPECT_EQ(E_INVALIDARG, plain.Build());
        EXPECT_EQ(E_INVALIDARG, skinned.SetWindow(window_, nullptr));
        EXPECT_EQ(E_INVALIDARG, skinned.SetWindow(nullptr, module_));
        EXPECT_EQ(E_INVALIDARG, skinned.Build());
        ASSERT_EQ(S_OK, skinned.SetWindow(window_, module_));
        ASSERT_EQ(S_OK, skinned.Build());
        HDC dc = GetDC(nullptr);
        plain.BuildBackground(dc);
        ReleaseDC(nullptr, dc);

        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        // The skin's light top edge and dark sides change the picture; its clear middle does not.
        EXPECT_NE(plain.m_background.GetPixel(W / 2, 0), skinned.m_background.GetPixel(W / 2, 0));
        EXPECT_NE(plain.m_background.GetPixel(0, H / 2), skinned.m_background.GetPixel(0, H / 2));
        EXPECT_EQ(plain.m_background.GetPixel(W / 2, H / 2), skinned.m_background.GetPixel(W / 2, H / 2));
        // A program that has not named its skin has no background picture to load.
        QorSetSkinProgram(nullptr);
        CQorSkinPainter unnamed;
        ASSERT_EQ(S_OK, unnamed.SetWindow(window_, module_));
        ASSERT_EQ(S_OK, unnamed.Build());
        EXPECT_EQ(plain.m_background.GetPixel(W / 2, 0), unnamed.m_background.GetPixel(W / 2, 0));
        QorSetSkinProgram(&DialrulesSkin);
        // The title line holds the skin's top rows with their alpha.
        EXPECT_GT(skinned.m_titleLine.GetAlpha(W / 2, 0), 0);
        EXPECT_EQ(QorScreenMargin(), skinned.m_titleLine.Height());
        // Reset drops everything; the images can be made again.
        skinned.Reset();
        EXPECT_TRUE(skinned.m_background.IsEmpty());
        EXPECT_TRUE(skinned.m_titleLine.IsEmpty());
        EXPECT_TRUE(skinned.m_softKeyBar.IsEmpty());
        EXPECT_EQ((RECT{0, 0, 0, 0}), skinned.TitleBarRect());
        ASSERT_EQ(S_OK, skinned.Build());
        EXPECT_FALSE(skinned.m_softKeyBar.IsEmpty());
    }
}

TEST_F(QorSkinPainterTest, DrawsOnlyWhatTheDirtyRectangleTouches)
{
    StartDevice("qvga");
    CQorSkinPainter painter;
    ASSERT_EQ(S_OK, painter.SetWindow(window_, module_));
    const RECT client{0, 0, 240, 320};
    const COLORREF fill = As565(RGB(0, 0, 255));
    CQorBitmap target;
    Target(target, 240, 320, fill);

    // Nothing built yet: the first Draw builds what it needs.
    painter.DrawTitleBar(&target, RECT{0, 16, 240, 100}, client);  // touches the bar's edge only
    EXPECT_FALSE(painter.m_titleBar.IsEmpty());
    EXPECT_EQ(fill, target.GetPixel(5, 5));
    painter.DrawTitleBar(&target, RECT{100, 15, 110, 20}, client);  // the whole bar is copied
    EXPECT_EQ(painter.m_titleBar.GetPixel(5, 5), target.GetPixel(5, 5));
    EXPECT_EQ(fill, target.GetPixel(5, 16));

    painter.DrawSoftKeyBar(&target, RECT{0, 0, 240, 296}, client);
    EXPECT_EQ(fill, target.GetPixel(3, 300));
    painter.DrawSoftKeyBar(&target, RECT{200, 300, 201, 301}, client);
    EXPECT_EQ(painter.m_softKeyBar.GetPixel(3, 4), target.GetPixel(3, 300));

    // The background is copied within the dirty rectangle, from `offset` rows higher.
    painter.DrawBackground(&target, RECT{10, 40, 20, 50}, client, 16);
    EXPECT_EQ(painter.m_background.GetPixel(10, 24), target.GetPixel(10, 40));
    EXPECT_EQ(painter.m_background.GetPixel(19, 33), target.GetPixel(19, 49));
    EXPECT_EQ(fill, target.GetPixel(20, 40));
    EXPECT_EQ(fill, target.GetPixel(10, 50));

    // The title line is blended over the part of the dirty rectangle inside it.
    CQorBitmap plain;
    Target(plain, 240, 320, fill);
    painter.DrawTitleLine(&plain, RECT{50, 2, 60, 30}, client);
    EXPECT_NE(fill, plain.GetPixel(50, 2));
    EXPECT_EQ(fill, plain.GetPixel(50, 5));
    EXPECT_EQ(fill, plain.GetPixel(49, 2));
    EXPECT_EQ(fill, plain.GetPixel(60, 2));
}

TEST_F(QorSkinPainterTest, ImagesAreBuiltAgainForAnotherWidth)
{
    StartDevice("qvga");
    CQorSkinPainter painter;
    CQorBitmap target;
    Target(target, 240, 320, RGB(0, 0, 0));
    painter.DrawSoftKeyBar(&target, RECT{0, 300, 240, 320}, RECT{0, 0, 240, 320});
    EXPECT_EQ(240, painter.m_softKeyBar.Width());
    // A client area narrower than the screen gives images of the screen's width, built once.
    HBITMAP built = painter.m_softKeyBar.m_hBitmap;
    painter.DrawSoftKeyBar(&target, RECT{0, 300, 100, 320}, RECT{0, 0, 100, 320});
    EXPECT_EQ(built, painter.m_softKeyBar.m_hBitmap);

    // The screen turns into a larger one: the next Draw builds the bars at the new width.
    plat::SetDeviceSetting("screen", "vga");
    plat::SetDeviceDir(device_.dir());
    CQorBitmap large;
    Target(large, 480, 640, RGB(0, 0, 0));
    painter.DrawSoftKeyBar(&large, RECT{0, 600, 480, 640}, RECT{0, 0, 480, 640});
    painter.DrawBackground(&large, RECT{0, 0, 480, 640}, RECT{0, 0, 480, 640}, 0);
    EXPECT_EQ(480, painter.m_softKeyBar.Width());
    EXPECT_EQ(48, painter.m_softKeyBar.Height());
    EXPECT_EQ(480, painter.m_background.Width());
    EXPECT_EQ(10, painter.m_titleLine.Height());
}
