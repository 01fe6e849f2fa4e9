// Frame images: nine pieces cut from a skin image, composed at any size.
#include "QorFrameImage.h"

#include "QorDraw.h"
#include "SkinTest.h"
#include "golden.h"

namespace {

class QorFrameImageTest : public skintest::SkinTest {};

// A 16-bit source whose every pixel has its own colour, and optionally its own alpha.
void Numbered(CQorBitmap& b, int w, int h, bool alpha)
{
    ASSERT_EQ(S_OK, b.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 16));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(8 + x * 24, 8 + y * 24, 128));
    if (alpha) {
        ASSERT_EQ(S_OK, b.CreateAlpha(FALSE));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.SetAlpha(x, y, BYTE(x * 16 + y));
    }
}

void ExpectSame(CQorBitmap& got, int gx, int gy, CQorBitmap& want, int wx, int wy, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(want.GetPixel(wx + x, wy + y), got.GetPixel(gx + x, gy + y)) << "at " << gx + x << "," << gy + y;
            ASSERT_EQ(want.GetAlpha(wx + x, wy + y), got.GetAlpha(gx + x, gy + y)) << "at " << gx + x << "," << gy + y;
        }
}

}  // namespace

TEST_F(QorFrameImageTest, NineByNineCutsIntoFourPixelCornersAndRebuildsItself)
{
    CQorBitmap src;
    Numbered(src, 9, 9, true);
    CQorFrameImage f;
    ASSERT_EQ(S_OK, f.Cut(&src, FALSE));
    EXPECT_EQ(4, f.m_topLeft.Width());
    EXPECT_EQ(4, f.m_topLeft.Height());
    EXPECT_EQ(1, f.m_top.Width());
    EXPECT_EQ(4, f.m_top.Height());
    EXPECT_EQ(4, f.m_right.Width());
    EXPECT_EQ(1, f.m_right.Height());
    EXPECT_EQ(1, f.m_center.Width());
    EXPECT_EQ(1, f.m_center.Height());
    EXPECT_TRUE(f.m_image.IsEmpty());

    ASSERT_EQ(S_OK, f.Build(9, 9));
    ExpectSame(f.m_image, 0, 0, src, 0, 0, 9, 9);

    // At 8 x 8 only the corners show.
    ASSERT_EQ(S_OK, f.SetSize(8, 8));
    ExpectSame(f.m_image, 0, 0, src, 0, 0, 4, 4);
    ExpectSame(f.m_image, 4, 0, src, 5, 0, 4, 4);
    ExpectSame(f.m_image, 0, 4, src, 0, 5, 4, 4);
    ExpectSame(f.m_image, 4, 4, src, 5, 5, 4, 4);

    // Larger: corners stay, the middle row and column repeat, the centre fills the rest.
    ASSERT_EQ(S_OK, f.SetSize(15, 12));
    ExpectSame(f.m_image, 11, 8, src, 5, 5, 4, 4);
    for (int x = 4; x < 11; ++x) ASSERT_EQ(src.GetPixel(4, 0), f.m_image.GetPixel(x, 0)) << x;
    for (int y = 4; y < 8; ++y) ASSERT_EQ(src.GetPixel(8, 4), f.m_image.GetPixel(14, y)) << y;
    EXPECT_EQ(src.GetPixel(4, 4), f.m_image.GetPixel(7, 6));
    EXPECT_EQ(src.GetAlpha(4, 4), f.m_image.GetAlpha(7, 6));
}

TEST_F(QorFrameImageTest, CentreFillsOrTilesFromTheTopLeft)
{
    // A marked 12 x 12 source: runs of 2 from each end of row 0 and column 0 give corners of
    // 2 x 2 and a centre of 6 x 6 inside the one-pixel border.
    CQorBitmap src;
    Numbered(src, 12, 12, false);
    for (int i = 0; i < 12; ++i) {
        src.SetPixel(i, 0, 0);
        src.SetPixel(0, i, 0);
    }
    for (int i : {1, 2, 10, 11}) {
        src.SetPixel(i, 0, RGB(255, 255, 255));
        src.SetPixel(0, i, RGB(255, 255, 255));
    }
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(S_OK, CQorFrameImage::FindMarkers(&src, &l, &t, &r, &b));
    EXPECT_EQ(2, l);
    EXPECT_EQ(2, t);
    EXPECT_EQ(2, r);
    EXPECT_EQ(2, b);
    CQorFrameImage f;
    ASSERT_EQ(S_OK, f.Cut(&src, TRUE));
    ASSERT_EQ(6, f.m_center.Width());
    ASSERT_EQ(S_OK, f.Build(20, 20));
    EXPECT_EQ(nullptr, f.m_image.m_pAlpha);  // no alpha in, no plane out
    // The centre is laid from the frame's top-left corner: (x, y) shows centre (x % 6, y % 6).
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 18; ++x)
            ASSERT_EQ(f.m_center.GetPixel(x % 6, y % 6), f.m_image.GetPixel(x, y)) << x << "," << y;
    ExpectSame(f.m_image, 18, 18, src, 9, 9, 2, 2);

    // A one-pixel centre fills the whole frame with its colour and alpha.
    CQorBitmap nine;
    Numbered(nine, 9, 9, true);
    CQorFrameImage g;
    ASSERT_EQ(S_OK, g.Cut(&nine, FALSE));
    ASSERT_EQ(S_OK, g.Build(30, 30));
    EXPECT_EQ(nine.GetPixel(4, 4), g.m_image.GetPixel(15, 15));
    EXPECT_EQ(nine.GetAlpha(4, 4), g.m_image.GetAlpha(15, 15));
}

TEST_F(QorFrameImageTest, SetSizeRebuildsOnlyOnChange)
{
    CQorBitmap src;
    Numbered(src, 9, 9, false);
    CQorFrameImage f;
    ASSERT_EQ(S_OK, f.Cut(&src, FALSE));
    ASSERT_EQ(S_OK, f.SetSize(30, 20));
    f.m_image.SetPixel(15, 10, RGB(255, 0, 0));  // a mark that a rebuild would paint over
    ASSERT_EQ(S_OK, f.SetSize(30, 20));
    EXPECT_EQ(RGB(248, 0, 0), f.m_image.GetPixel(15, 10));
    ASSERT_EQ(S_OK, f.SetSize(31, 20));
    EXPECT_EQ(31, f.m_image.Width());
    EXPECT_EQ(src.GetPixel(4, 4), f.m_image.GetPixel(15, 10));

    // Cut again from another picture: the same size shows the new pieces, not the old frame.
    CQorBitmap other;
    ASSERT_EQ(S_OK, other.CreateSized(nullptr, 9, 9, FALSE, TRUE, FALSE, 16));
    ASSERT_EQ(S_OK, other.FillRect(RECT{0, 0, 9, 9}, RGB(0, 200, 0)));
    ASSERT_EQ(S_OK, f.Cut(&other, FALSE));
    EXPECT_TRUE(f.m_image.IsEmpty());
    ASSERT_EQ(S_OK, f.SetSize(31, 20));
    EXPECT_EQ(RGB(0, 200, 0), f.m_image.GetPixel(15, 10));
    EXPECT_EQ(RGB(0, 200, 0), f.m_image.GetPixel(0, 0));

    f.Clear();
    EXPECT_TRUE(f.m_center.IsEmpty());
    EXPECT_EQ(E_INVALIDARG, f.Build(10, 10));
    EXPECT_EQ(E_INVALIDARG, f.SetSize(12, 10));
}

TEST_F(QorFrameImageTest, MarkersThatLeaveNoFrameAreRefused)
{
    struct Case {
        const char* name;
        int w, h;
        std::vector<int> row, column;  // non-black positions in row 0 and column 0
    };
    const Case cases[] = {
        {"row 0 black from x = 1", 10, 10, {}, {1, 2, 8, 9}},
        {"column 0 black", 10, 10, {1, 2, 8, 9}, {}},
        {"row 0 marked throughout", 10, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 8, 9}},
        {"runs that meet", 10, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 8}},
        {"one pixel wide", 1, 10, {}, {1, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQorBitmap src;
        ASSERT_EQ(S_OK, src.CreateSized(nullptr, c.w, c.h, FALSE, TRUE, FALSE, 16));
        QorFillRect(src.m_hDC, RECT{0, 0, c.w, c.h}, RGB(100, 100, 100));
        for (int i = 0; i < c.w; ++i) src.SetPixel(i, 0, 0);
        for (int i = 0; i < c.h; ++i) src.SetPixel(0, i, 0);
        for (int x : c.row) src.SetPixel(x, 0, RGB(255, 255, 255));
        for (int y : c.column) src.SetPixel(0, y, RGB(255, 255, 255));
        int l, t, r, b;
        EXPECT_EQ(E_INVALIDARG, CQorFrameImage::FindMarkers(&src, &l, &t, &r, &b));
        CQorFrameImage f;
        EXPECT_EQ(E_INVALIDARG, f.Cut(&src, TRUE));
    }
    CQorBitmap empty;
    int l, t, r, b;
    EXPECT_EQ(E_INVALIDARG, CQorFrameImage::FindMarkers(&empty, &l, &t, &r, &b));
    CQorFrameImage f;
    EXPECT_EQ(E_INVALIDARG, f.Cut(&empty, FALSE));
    // Too small to have corners: the first piece cannot be made.
    CQorBitmap one;
    Numbered(one, 1, 1, false);
    EXPECT_TRUE(FAILED(f.Cut(&one, FALSE)));
}

TEST_F(QorFrameImageTest, SkinFramesAtSeveralSizes)
{
    CQorFrameImage select, selectHi, panel, red;
    ASSERT_EQ(S_OK, select.LoadGif(window_, module_, IDG_SELECT_FRAME, FALSE));
    ASSERT_EQ(S_OK, selectHi.LoadGif(window_, module_, IDG_SELECT_FRAME_HI, FALSE));
    ASSERT_EQ(S_OK, panel.LoadGif(window_, module_, IDG_PANEL_FRAME, FALSE));
    ASSERT_EQ(S_OK, red.LoadGif(window_, module_, IDG_SELECT_FRAME_RED, FALSE));
    EXPECT_EQ(9, select.m_topLeft.Width());  // (20 - 1) / 2
    EXPECT_EQ(10, panel.m_topLeft.Width());  // (21 - 1) / 2
    ASSERT_NE(nullptr, select.m_topLeft.m_pAlpha);

    CQorBitmap canvas;
    ASSERT_EQ(S_OK, canvas.CreateSized(nullptr, 240, 240, FALSE, TRUE, FALSE, 16));
    QorGradientFillV(&canvas, RECT{0, 0, 240, 240}, RGB(102, 102, 102), RGB(0, 0, 0), TRUE);
    struct Placed {
        CQorFrameImage* frame;
        int x, y, w, h;
    };
    const Placed placed[] = {
        {&select, 4, 4, 8, 8},       {&select, 16, 4, 20, 20},     {&select, 40, 4, 196, 24},
        {&red, 4, 32, 232, 26},      {&panel, 4, 64, 21, 21},      {&panel, 30, 64, 100, 60},
        {&panel, 136, 64, 100, 100}, {&selectHi, 4, 170, 232, 48}, {&panel, 4, 130, 20, 30},
    };
    for (const Placed& p : placed) {
        ASSERT_EQ(S_OK, p.frame->SetSize(p.w, p.h));
        ASSERT_EQ(S_OK, p.frame->Draw(&canvas, p.x, p.y, 1));
    }
    EXPECT_TRUE(plat::testing::MatchesGolden(canvas.m_hDC, "framework/tests/golden/skin_frames.png"));

    // A missing picture leaves the frame empty.
    EXPECT_EQ(E_OUTOFMEMORY, select.LoadGif(window_, module_, 999, FALSE));
    EXPECT_TRUE(select.m_center.IsEmpty());
    EXPECT_EQ(E_INVALIDARG, select.SetSize(10, 10));
}
