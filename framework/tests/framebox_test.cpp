// Frame boxes: the three border styles at both resolutions, transparency, shared frames.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "QorBitmap.h"
#include "QorFrameBox.h"
#include "skin_screen_test.h"
#include "golden.h"

namespace {

using skinscreen::As565;

// Each channel is a multiple of 8, so a 16-bit canvas holds this colour without rounding.
const COLORREF kBack = RGB(0x20, 0x30, 0x60);

// Each test starts its own device and paints boxes on canvas_, whose known backdrop shows which
// pixels a box left alone.
class QorFrameBoxTest : public skinscreen::SkinScreenTest {
protected:
    // Destroys the old bitmap first, so that one test can ask for a second size. A failed ASSERT
    // here returns only from this helper; the calling test goes on.
    void Canvas(int w, int h)
    {
        canvas_.Destroy();
        ASSERT_EQ(S_OK, canvas_.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 16));
        canvas_.FillRect(RECT{0, 0, w, h}, kBack);
    }
    CQorBitmap canvas_;
};

}  // namespace

TEST_F(QorFrameBoxTest, GoldenStylesAtBothResolutions)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        StartDevice(screen);
        // All positions below are given for qvga and multiplied by k, so the vga picture has the
        // same layout at twice the size.
        const int k = std::string(screen) == "vga" ? 2 : 1;
        Canvas(120 * k, 90 * k);
        CQorFrameBox sunken, outline, gradient;
        // Dialrules' number display, an outlined field, Zonefinder's lookup input.
        ASSERT_EQ(S_OK, sunken.Create(RECT{5 * k, 5 * k, 115 * k, 30 * k}, RGB(200, 200, 200), RGB(200, 200, 200),
                                      RGB(255, 255, 255), RGB(0, 0, 0), CQorFrameBox::StyleSunken, nullptr));
        ASSERT_EQ(S_OK, outline.Create(RECT{5 * k, 34 * k, 115 * k, 58 * k}, RGB(90, 140, 60), 0, RGB(230, 230, 230),
                                       RGB(10, 10, 10), CQorFrameBox::StyleOutline, nullptr));
        ASSERT_EQ(S_OK,
                  gradient.Create(RECT{5 * k, 62 * k, 115 * k, 86 * k}, RGB(151, 151, 151), RGB(210, 210, 210),
                                  RGB(151, 151, 151), RGB(51, 51, 51), CQorFrameBox::StyleOutlineGradient, nullptr));
        for (CQorFrameBox* b : {&sunken, &outline, &gradient}) ASSERT_EQ(S_OK, b->Draw(canvas_.GetDC()));
        // Each resolution has its own reference picture, for example frame_box_qvga.png.
        EXPECT_TRUE(plat::testing::MatchesGolden(canvas_.GetDC(),
                                                 "framework/tests/golden/frame_box_" + std::string(screen) + ".png"));

        // The sunken field: shaded on the left and top, lit on the bottom and right, s/16 wide.
        const RECT& r = sunken.Rect();
        // The border is k pixels wide, one on qvga and two on vga. The samples lie 10 * k down and
        // 20 * k along, clear of the corners where a dark and a light side meet. Right and bottom
        // are exclusive, hence the -1: on qvga the last column is 114.
        for (int i = 0; i < k; ++i) {
            EXPECT_EQ(RGB(0, 0, 0), canvas_.GetPixel(r.left + i, r.top + 10 * k));
            EXPECT_EQ(RGB(0, 0, 0), canvas_.GetPixel(r.left + 20 * k, r.top + i));
            EXPECT_EQ(As565(RGB(255, 255, 255)), canvas_.GetPixel(r.right - 1 - i, r.top + 10 * k));
            EXPECT_EQ(As565(RGB(255, 255, 255)), canvas_.GetPixel(r.left + 20 * k, r.bottom - 1 - i));
        }
        // The first pixel inside the border on either side, which fails if the border grows too
        // thick. Both fill colours are equal here, so the height of the sample does not matter.
        EXPECT_EQ(As565(RGB(200, 200, 200)), canvas_.GetPixel(r.left + k, r.top + 10 * k));
        EXPECT_EQ(As565(RGB(200, 200, 200)), canvas_.GetPixel(r.right - 1 - k, r.top + 10 * k));
        // The gradient field: two outlines, then light grey growing lighter downwards.
        const RECT& g = gradient.Rect();
        const int mx = (g.left + g.right) / 2;
        // The offsets 0 and 1 are not multiplied by k, so these outlines must stay one pixel thick
        // on vga too, unlike the sunken border.
        EXPECT_EQ(As565(RGB(51, 51, 51)), canvas_.GetPixel(mx, g.top));
        EXPECT_EQ(As565(RGB(151, 151, 151)), canvas_.GetPixel(mx, g.top + 1));
        // The rows three from each end lie inside both outlines. The colours are greys, so
        // comparing one channel is enough.
        EXPECT_LT(GetGValue(canvas_.GetPixel(mx, g.top + 3)), GetGValue(canvas_.GetPixel(mx, g.bottom - 3)));
        StopServer();
    }
}

// The fill RGB(255, 0, 255) acts as a key: the middle of the box, (30, 15), must still show the
// backdrop, while the outer line at x = 10 and the inner one at x = 11 are painted.
TEST_F(QorFrameBoxTest, KeyFillLeavesTheInsideTransparent)
{
    StartDevice("qvga");
    Canvas(60, 30);
    CQorFrameBox box;
    ASSERT_EQ(S_OK, box.Create(RECT{10, 5, 50, 25}, RGB(255, 0, 255), 0, RGB(255, 255, 255), RGB(0, 0, 0),
                               CQorFrameBox::StyleOutline, nullptr));
    ASSERT_EQ(S_OK, box.Draw(canvas_.GetDC()));
    EXPECT_EQ(As565(kBack), canvas_.GetPixel(30, 15));
    EXPECT_EQ(RGB(0, 0, 0), canvas_.GetPixel(10, 15));
    EXPECT_EQ(As565(RGB(255, 255, 255)), canvas_.GetPixel(11, 15));
}

TEST_F(QorFrameBoxTest, SharedBoxDrawsTheFirstFrameAtItsOwnPlace)
{
    StartDevice("qvga");
    Canvas(100, 60);
    CQorFrameBox first, second;
    ASSERT_EQ(S_OK, first.Create(RECT{0, 0, 20, 10}, RGB(200, 0, 0), 0, RGB(255, 255, 255), RGB(0, 0, 0),
                                 CQorFrameBox::StyleOutline, nullptr));
    // Its own colours and a larger rectangle, but the first box's picture.
    ASSERT_EQ(S_OK, second.Create(RECT{40, 30, 90, 55}, RGB(0, 200, 0), 0, RGB(0, 0, 255), RGB(0, 0, 255),
                                  CQorFrameBox::StyleOutline, &first));
    ASSERT_EQ(S_OK, second.Draw(canvas_.GetDC()));
    // Black is the first box's border colour; the second box's own would give blue. Likewise (45,
    // 35) lies 5 pixels into the picture and shows the first box's red fill.
    EXPECT_EQ(RGB(0, 0, 0), canvas_.GetPixel(40, 30));
    EXPECT_EQ(As565(RGB(200, 0, 0)), canvas_.GetPixel(45, 35));
    // The shared picture is 20 wide and starts at 40, so x = 60 is the first column past it,
    // though still inside the second box's rectangle.
    EXPECT_EQ(As565(kBack), canvas_.GetPixel(60, 35));  // not resized
    EXPECT_EQ(As565(kBack), canvas_.GetPixel(5, 5));    // nothing at the first box's place
    // Its own image was made as well; dropping it leaves the shared picture.
    second.DropImage();
    EXPECT_EQ(S_OK, second.Draw(canvas_.GetDC()));
}

TEST_F(QorFrameBoxTest, FailuresAreReported)
{
    StartDevice("qvga");
    CQorFrameBox box;
    EXPECT_EQ(E_ABORT, box.Draw(nullptr));
    Canvas(10, 10);
    EXPECT_EQ(E_ABORT, box.Draw(canvas_.GetDC()));  // never created
    // No width, then a right edge left of the left edge: both are refused before the valid Create
    // below, which shows that the object can still be used after a failure.
    EXPECT_EQ(E_ABORT, box.Create(RECT{5, 5, 5, 20}, 0, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(E_ABORT, box.Create(RECT{5, 5, 2, 2}, 0, 0, 0, 0, 1, nullptr));
    ASSERT_EQ(S_OK, box.Create(RECT{0, 0, 4, 4}, RGB(1, 2, 3), 0, 0, 0, 1, nullptr));
    box.DropImage();
    // With its own image dropped and no shared box to fall back on, Draw fails as it did before
    // Create.
    EXPECT_EQ(E_ABORT, box.Draw(canvas_.GetDC()));
}
