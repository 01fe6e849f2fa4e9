// Painting extras: outline rectangles, tints, diagonal and rounded gradients, pen selection.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "QorBitmap.h"
#include "QorDraw.h"
#include "QorPaintExtras.h"
#include "golden.h"
#include "temp_device.h"

namespace {

// Each channel is a multiple of 8, so this fill survives the trip through a 16-bit pixel unchanged
// and can be compared at every depth the tests use.
const COLORREF kGrey = RGB(0x40, 0x40, 0x40);

// GoogleTest builds a fresh fixture for each test, so the device exists before the test body runs
// and outlives the bitmaps that are local to it.
class QorPaintExtrasTest : public ::testing::Test {
protected:
    plat::testing::TempDevice device;

    // The ASSERT leaves only this helper, not the calling test: if creation fails the fill is
    // skipped, the failure is recorded and the caller carries on with an unusable bitmap.
    static void Make(CQorBitmap& b, int w, int h, int bpp, COLORREF fill = kGrey)
    {
        ASSERT_EQ(S_OK, b.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, bpp));
        b.FillRect(RECT{0, 0, w, h}, fill);
    }
    // Gives the stored pixel itself, without the conversion to a COLORREF that GetPixel makes. It
    // is valid only for 16-bit bitmaps, because the offset assumes two bytes per pixel.
    static WORD Word(const CQorBitmap& b, int x, int y)
    {
        WORD w;
        std::memcpy(&w, b.Row(y) + x * 2, 2);
        return w;
    }
};

// What each extra draws into a 60 x 40 image, for the goldens.
struct Extra {
    // Becomes part of the golden's file name, for example paint_tint_16.png, so renaming an entry
    // means renaming its pictures as well.
    const char* name;
    std::function<void(CQorBitmap&)> draw;
};

const Extra kExtras[] = {
    {"outline",
     [](CQorBitmap& b) {
         // The third argument is the fill and the fourth the line. The second rectangle passes the
         // marker as its fill, which leaves the inside unpainted so that the grey shows through.
         QorOutlineRect(b.GetDC(), RECT{2, 2, 28, 38}, RGB(0x30, 0x90, 0xE0), RGB(255, 255, 255));
         QorOutlineRect(b.GetDC(), RECT{32, 2, 58, 38}, QOR_GRADIENT_MARKER, RGB(255, 200, 0));
     }},
    {"tint",
     [](CQorBitmap& b) {
         QorGradientFillH(&b, RECT{0, 0, 60, 40}, RGB(0, 0, 255), RGB(255, 255, 0), FALSE);
         // The key-coloured block straddles the point (30, 20) where the two tints meet, so each
         // tint crosses a quarter of it and has to leave it alone.
         b.FillRect(RECT{24, 14, 36, 26}, QOR_COLORKEY);
         // Both rectangles run past the bitmap's edges and the second alpha is above 255, so the
         // picture covers clipping and clamping too.
         QorTintRect(&b, RECT{-10, -10, 30, 20}, RGB(200, 200, 200), 160);
         QorTintRect(&b, RECT{30, 20, 90, 90}, RGB(255, 0, 0), 300);
     }},
    {"diagonal",
     [](CQorBitmap& b) {
         QorDiagonalGradient(&b, RECT{4, 4, 56, 36}, RGB(255, 255, 255), RGB(0, 0, 160));
     }},
    {"round_fade",
     [](CQorBitmap& b) {
         QorRoundRectFade(&b, RECT{2, 2, 58, 38}, RGB(18, 19, 18), 10, 10, RGB(195, 195, 195), RGB(92, 93, 92));
     }},
    {"round_gradient",
     [](CQorBitmap& b) {
         // The last four colours are two pairs: the first pair runs down the upper half, the
         // second down the lower half.
         QorRoundRectGradient(&b, RECT{2, 2, 58, 38}, RGB(0, 0, 0), 10, 10, RGB(255, 255, 255), RGB(120, 160, 220),
                              RGB(30, 60, 140), RGB(90, 140, 230));
     }},
};

}  // namespace

TEST_F(QorPaintExtrasTest, GoldenPictures)
{
    for (int bpp : {16, 24}) {
        for (const Extra& e : kExtras) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(bpp));
            // A new bitmap for each picture keeps one extra's drawing out of the next one's
            // golden.
            CQorBitmap b;
            Make(b, 60, 40, bpp);
            e.draw(b);
            EXPECT_TRUE(plat::testing::MatchesGolden(
                b.GetDC(), "framework/tests/golden/paint_" + std::string(e.name) + "_" + std::to_string(bpp) + ".png"));
        }
    }
}

TEST_F(QorPaintExtrasTest, OutlineRectFillsOrLeavesTheInside)
{
    CQorBitmap b;
    Make(b, 20, 20, 24);
    // Taken before any drawing, as the handles to compare with once both outlines are done.
    const HGDIOBJ pen = GetCurrentObject(b.GetDC(), OBJ_PEN), brush = GetCurrentObject(b.GetDC(), OBJ_BRUSH);
    ASSERT_EQ(S_OK, QorOutlineRect(b.GetDC(), RECT{0, 0, 10, 10}, RGB(10, 20, 30), RGB(200, 0, 0)));
    ASSERT_EQ(S_OK, QorOutlineRect(b.GetDC(), RECT{10, 10, 20, 20}, QOR_GRADIENT_MARKER, RGB(0, 200, 0)));
    EXPECT_EQ(RGB(200, 0, 0), b.GetPixel(0, 0));
    EXPECT_EQ(RGB(200, 0, 0), b.GetPixel(9, 9));
    EXPECT_EQ(RGB(10, 20, 30), b.GetPixel(5, 5));
    // Column 10 is the first one right of the first rectangle, and row 5 lies above the second, so
    // neither may touch this pixel.
    EXPECT_EQ(kGrey, b.GetPixel(10, 5));  // the right and bottom edges are outside
    EXPECT_EQ(RGB(0, 200, 0), b.GetPixel(10, 15));
    EXPECT_EQ(kGrey, b.GetPixel(15, 15));  // hollow
    // The DC's own pen and brush are back.
    EXPECT_EQ(pen, GetCurrentObject(b.GetDC(), OBJ_PEN));
    EXPECT_EQ(brush, GetCurrentObject(b.GetDC(), OBJ_BRUSH));
    EXPECT_EQ(E_INVALIDARG, QorOutlineRect(nullptr, RECT{0, 0, 1, 1}, 0, 0));
}

TEST_F(QorPaintExtrasTest, TintBlendsClipsClampsAndSparesTheKey)
{
    struct Case {
        const char* what;
        // The expected value is (tint * alpha + pixel * (255 - alpha)) / 255 per channel, rounded
        // down. For alpha 128 red is (30720 + 5080) / 255 = 140, green 12700 / 255 = 49 and blue
        // 38200 / 255 = 149.
        int alpha;
        COLORREF expected;  // of a RGB(40, 100, 200) pixel tinted towards RGB(240, 0, 100)
    } cases[] = {
        {"alpha 0 keeps the pixel", 0, RGB(40, 100, 200)},
        {"alpha 255 gives the colour", 255, RGB(240, 0, 100)},
        {"alpha 300 counts as 255", 300, RGB(240, 0, 100)},
        {"negative alpha counts as 0", -20, RGB(40, 100, 200)},
        {"half way", 128, RGB((240 * 128 + 40 * 127) / 255, (100 * 127) / 255, (100 * 128 + 200 * 127) / 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQorBitmap b;
        Make(b, 8, 6, 24, RGB(40, 100, 200));
        b.SetPixel(3, 3, QOR_COLORKEY);
        // Reaches beyond every edge: the whole bitmap is tinted, key excepted.
        ASSERT_EQ(S_OK, QorTintRect(&b, RECT{-4, -4, 20, 20}, RGB(240, 0, 100), c.alpha));
        EXPECT_EQ(c.expected, b.GetPixel(0, 0));
        EXPECT_EQ(c.expected, b.GetPixel(7, 5));
        EXPECT_EQ(QOR_COLORKEY, b.GetPixel(3, 3));
    }
    // Only the part of the rectangle inside the bitmap changes.
    CQorBitmap b;
    Make(b, 8, 6, 16, RGB(0, 0, 0));
    // Clipped to the 8 x 6 bitmap, this leaves columns 6 and 7 of rows 4 and 5. The pixels checked
    // below are two corners of that block, one neighbour to its left and one above it.
    ASSERT_EQ(S_OK, QorTintRect(&b, RECT{6, 4, 30, 30}, RGB(255, 255, 255), 255));
    // A 16-bit pixel keeps 5 bits of red, 6 of green and 5 of blue, so white reads back with its
    // low bits clear.
    EXPECT_EQ(RGB(0xF8, 0xFC, 0xF8), b.GetPixel(6, 4));
    EXPECT_EQ(RGB(0xF8, 0xFC, 0xF8), b.GetPixel(7, 5));
    EXPECT_EQ(RGB(0, 0, 0), b.GetPixel(5, 5));
    EXPECT_EQ(RGB(0, 0, 0), b.GetPixel(7, 3));
    // The key in a 16-bit bitmap is the word 0xF81F.
    b.SetPixel(7, 5, QOR_COLORKEY);
    ASSERT_EQ(S_OK, QorTintRect(&b, RECT{0, 0, 8, 6}, RGB(0, 0, 0), 255));
    EXPECT_EQ(0xF81F, Word(b, 7, 5));
    // This neighbour was white until the last tint; its turning black shows that the tint ran and
    // that the key pixel was really spared.
    EXPECT_EQ(0, Word(b, 6, 5));
}

TEST_F(QorPaintExtrasTest, DiagonalGradientFollowsXPlusY)
{
    for (int bpp : {16, 24, 32}) {
        SCOPED_TRACE(bpp);
        CQorBitmap b;
        Make(b, 30, 20, bpp);
        ASSERT_EQ(S_OK, QorDiagonalGradient(&b, RECT{5, 5, 25, 15}, RGB(255, 255, 255), RGB(0, 0, 0)));
        // Two pixels with the same x + y must match, such as (6, 5) and (5, 6). The loops stop one
        // short of the last row and column so that x + 1 and y + 1 stay inside the rectangle.
        for (int y = 5; y < 14; ++y)
            for (int x = 5; x < 24; ++x) ASSERT_EQ(b.GetPixel(x + 1, y), b.GetPixel(x, y + 1)) << x << "," << y;
        // Lighter towards the top-left, outside untouched.
        EXPECT_GE(GetRValue(b.GetPixel(5, 5)), 0xF0);
        EXPECT_LT(GetRValue(b.GetPixel(24, 14)), 0x10);
        // The sums x + y run from 10 to 38, so an even fade drops red by about 9 a step. That
        // exceeds the 8 between neighbouring 16-bit reds, so the strict comparison holds at each
        // depth.
        EXPECT_GT(GetRValue(b.GetPixel(10, 5)), GetRValue(b.GetPixel(11, 5)));
        EXPECT_EQ(b.GetPixel(4, 4), b.GetPixel(25, 15));
    }
}

TEST_F(QorPaintExtrasTest, RoundedGradientsColourOnlyTheInside)
{
    for (int bpp : {16, 24}) {
        SCOPED_TRACE(bpp);
        const COLORREF line = RGB(0, 0, 0);
        CQorBitmap fade, two;
        Make(fade, 40, 30, bpp);
        Make(two, 40, 30, bpp);
        ASSERT_EQ(S_OK, QorRoundRectFade(&fade, RECT{0, 0, 40, 30}, line, 12, 12, RGB(255, 255, 255), RGB(0, 0, 255)));
        // Giving the upper half the same colour twice makes it flat, so one of its pixels can be
        // compared exactly instead of by a range.
        ASSERT_EQ(S_OK, QorRoundRectGradient(&two, RECT{0, 0, 40, 30}, line, 12, 12, RGB(255, 0, 0), RGB(255, 0, 0),
                                             RGB(0, 255, 0), RGB(0, 0, 255)));
        for (CQorBitmap* b : {&fade, &two}) {
            // The mask drops the low bits that a 16-bit pixel cannot hold, so one comparison
            // serves both depths.
            EXPECT_EQ(kGrey & 0xF8FCF8, b->GetPixel(0, 0) & 0xF8FCF8);  // outside the rounded corner
            EXPECT_EQ(line, b->GetPixel(20, 0));
            EXPECT_EQ(line, b->GetPixel(20, 29));
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    // At 16 bits the marker is the word 0xF83F, one green step from the key's
                    // 0xF81F, so the raw word is compared. No pixel may still hold the marker once
                    // a gradient is finished.
                    if (bpp == 16)
                        ASSERT_NE(0xF83F, Word(*b, x, y)) << "marker left at " << x << "," << y;
                    else
                        ASSERT_NE(QOR_GRADIENT_MARKER, b->GetPixel(x, y)) << "marker left at " << x << "," << y;
                }
        }
        // Top to bottom: white to blue, the last row inside the line carries nearly all blue.
        EXPECT_GT(GetRValue(fade.GetPixel(20, 1)), 0xE0);
        EXPECT_LT(GetRValue(fade.GetPixel(20, 28)), 0x10);
        EXPECT_GT(GetRValue(fade.GetPixel(20, 10)), GetRValue(fade.GetPixel(20, 11)));
        // Two halves: red above the middle, green turning blue below it.
        EXPECT_EQ(RGB(0xF8, 0, 0) & 0xF8FCF8, two.GetPixel(20, 8) & 0xF8FCF8);
        // Row 15 is the middle of the 30 rows, where the second pair of colours starts afresh with
        // green.
        EXPECT_GT(GetGValue(two.GetPixel(20, 15)), 0xE0);
        EXPECT_GT(GetBValue(two.GetPixel(20, 28)), 0xE0);
    }
    // Never given any pixels: a bitmap object without an image must be refused just as a null
    // pointer is.
    CQorBitmap empty;
    EXPECT_EQ(E_INVALIDARG, QorRoundRectFade(&empty, RECT{0, 0, 4, 4}, 0, 2, 2, 0, 0));
    EXPECT_EQ(E_INVALIDARG, QorRoundRectGradient(nullptr, RECT{0, 0, 4, 4}, 0, 2, 2, 0, 0, 0, 0));
    EXPECT_EQ(E_INVALIDARG, QorTintRect(&empty, RECT{0, 0, 4, 4}, 0, 10));
    EXPECT_EQ(E_INVALIDARG, QorDiagonalGradient(nullptr, RECT{0, 0, 4, 4}, 0, 0));
}

TEST_F(QorPaintExtrasTest, SelectPenPutsBackThePenItReplaced)
{
    CQorBitmap b;
    Make(b, 4, 4, 16);
    HDC dc = b.GetDC();
    // The pen that must come back at the end, however many others are selected in between.
    const HGDIOBJ original = GetCurrentObject(dc, OBJ_PEN);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    EXPECT_EQ(1, QorSelectPen(&b, red));
    EXPECT_EQ(HGDIOBJ(red), GetCurrentObject(dc, OBJ_PEN));
    EXPECT_EQ(1, QorSelectPen(&b, blue));
    EXPECT_EQ(HGDIOBJ(blue), GetCurrentObject(dc, OBJ_PEN));
    // A null pen asks for the restore and answers 0. What returns is the DC's first pen, not red,
    // the one selected just before blue.
    EXPECT_EQ(0, QorSelectPen(&b, nullptr));
    EXPECT_EQ(original, GetCurrentObject(dc, OBJ_PEN));
    // The caller's pens are still usable: the bitmap deleted neither.
    EXPECT_EQ(1, QorSelectPen(&b, red));
    // Red is deliberately still selected here, so Destroy has to release it; dc must not be used
    // after this line.
    b.Destroy();  // selects the original back before the DC goes
    // DeleteObject answers zero for a handle that is no longer valid, so a nonzero result shows
    // that the pen still belonged to the caller.
    EXPECT_NE(0, DeleteObject(red));
    EXPECT_NE(0, DeleteObject(blue));
    EXPECT_EQ(0, QorSelectPen(nullptr, red));
    HBRUSH brush = QorCreateBrush(RGB(1, 2, 3));
    EXPECT_NE(nullptr, brush);
    DeleteObject(brush);
}
