// Bitmap transforms: reflection, mirror, resampling.
#include "QorBitmapTransform.h"

#include "QorBitmapLoad.h"
#include "QorDraw.h"
#include "SkinTest.h"
#include "golden.h"

namespace {

// Runs the reflection, mirror and scaling functions on small pictures whose pixels follow from
// their coordinates, and compares the results with the same arithmetic done in the test. Pattern
// makes most of these pictures. The last test takes real skin pictures instead, chains the
// transforms, draws the results on the canvas from MakeCanvas and compares that with a stored
// image. Reflection and mirroring refuse a bitmap without pixels, and reflection and scaling
// refuse to write into their own source.
class QorBitmapTransformTest : public skintest::SkinTest {
protected:
    // A canvas with a two-tone background, so that alpha shows.
    void MakeCanvas(CQorBitmap& canvas, int w, int h)
    {
        ASSERT_EQ(S_OK, canvas.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 16));
        QorGradientFillV(&canvas, RECT{0, 0, w, h}, RGB(70, 80, 90), RGB(10, 12, 14), TRUE);
        // Painted after the gradient, which covers the whole canvas, so the lower half ends up
        // light. At a height of 200 that is rows 100 to 199.
        QorFillRect(canvas.m_hDC, RECT{0, h / 2, w, h}, RGB(235, 238, 240));
    }
};

// A 24-bit DIB whose pixel (x, y) is a function of x and y, optionally with alpha.
void Pattern(CQorBitmap& b, int w, int h, int depth, bool alpha)
{
    ASSERT_EQ(S_OK, b.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, depth));
    // Red steps by 37 a column and green by 23 a row, wrapping at 256: column 7 has red 259 - 256
    // = 3. Neighbours therefore differ in both directions and a shifted row or column is noticed.
    // At 16 bits the low bits are lost, so tests compare with GetPixel of the source and not with
    // this formula.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB((x * 37) & 0xFF, (y * 23) & 0xFF, (x * y) & 0xFF));
    if (alpha) {
        ASSERT_EQ(S_OK, b.CreateAlpha(FALSE));
        // Sets the alpha of all pixels, so the initial contents of the plane do not matter.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.SetAlpha(x, y, BYTE((x * 11 + y * 7) & 0xFF));
    }
}

}  // namespace

TEST_F(QorBitmapTransformTest, ReflectionRowsAndFade)
{
    for (int depth : {16, 24}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << depth << " bits, alpha " << alpha);
            CQorBitmap src, refl;
            Pattern(src, 7, 90, depth, alpha);
            ASSERT_EQ(S_OK, QorBitmapCreateReflection(&refl, &src));
            ASSERT_EQ(7, refl.Width());
            // A third of the source's 90 rows.
            ASSERT_EQ(30, refl.Height());
            EXPECT_EQ(depth, refl.Depth());
            ASSERT_NE(nullptr, refl.m_pAlpha);
            for (int y = 0; y < 30; ++y) {
                // The fade falls from 29 * 110 / 30 = 106 in the top row to 0 in the bottom one,
                // truncated at each step.
                const int f = ((29 - y) * 110) / 30;
                for (int x = 0; x < 7; ++x) {
                    // Row 0 shows source row 88 and row 29 shows row 59. The source's very last
                    // row, 89, is left out.
                    ASSERT_EQ(src.GetPixel(x, 88 - y), refl.GetPixel(x, y)) << x << "," << y;
                    // The source's own alpha is multiplied by the fade. At (0, 0) the source row
                    // 88 has alpha 616 & 255 = 104, which gives 104 * 106 / 255 = 43. A source
                    // without alpha counts as opaque, and the reflection gets a plane all the
                    // same.
                    const int a = alpha ? src.GetAlpha(x, 88 - y) * f / 255 : f;
                    ASSERT_EQ(a, refl.GetAlpha(x, y)) << x << "," << y;
                }
            }
            if (!alpha) {
                EXPECT_EQ(106, refl.GetAlpha(0, 0));
                EXPECT_EQ(0, refl.GetAlpha(0, 29));
            }
        }
    }
    CQorBitmap empty, out, tiny;
    EXPECT_EQ(E_INVALIDARG, QorBitmapCreateReflection(&out, &empty));
    ASSERT_EQ(S_OK, tiny.CreateSized(nullptr, 4, 2, FALSE, FALSE, FALSE, 16));  // no DIB bits
    EXPECT_EQ(E_INVALIDARG, QorBitmapCreateReflection(&out, &tiny));
    // Too short to reflect: a third of 2 rows is no row.
    CQorBitmap two;
    // This one is a DIB, so it gets past the check for pixels and fails on its height. The test
    // asks for a failure here, not for a particular code.
    Pattern(two, 4, 2, 24, false);
    EXPECT_TRUE(FAILED(QorBitmapCreateReflection(&out, &two)));
    // Into itself: refused, the picture stays.
    CQorBitmap self;
    // Nine rows would be enough for a reflection of three, so the refusal comes from source and
    // target being the same bitmap.
    Pattern(self, 4, 9, 24, false);
    const COLORREF before = self.GetPixel(1, 1);
    EXPECT_EQ(E_INVALIDARG, QorBitmapCreateReflection(&self, &self));
    EXPECT_EQ(9, self.Height());
    EXPECT_EQ(before, self.GetPixel(1, 1));
}

TEST_F(QorBitmapTransformTest, MirrorTwiceIsTheIdentity)
{
    for (int depth : {16, 24}) {
        SCOPED_TRACE(depth);
        CQorBitmap b, orig;
        Pattern(b, 9, 4, depth, true);
        // The flip works in place, so a second, identical picture is kept to compare with.
        Pattern(orig, 9, 4, depth, true);
        ASSERT_EQ(S_OK, QorBitmapFlipHorizontal(&b));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) {
                // With a width of 9, column x comes from column 8 - x and the middle column 4
                // stays. Colour and alpha have to move together, or the edges of a picture would
                // no longer fit its pixels.
                EXPECT_EQ(orig.GetPixel(8 - x, y), b.GetPixel(x, y));
                EXPECT_EQ(orig.GetAlpha(8 - x, y), b.GetAlpha(x, y));
            }
        ASSERT_EQ(S_OK, QorBitmapFlipHorizontal(&b));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) {
                EXPECT_EQ(orig.GetPixel(x, y), b.GetPixel(x, y));
                EXPECT_EQ(orig.GetAlpha(x, y), b.GetAlpha(x, y));
            }
    }
    CQorBitmap noAlpha;
    // Mirroring must not add an alpha plane where there was none.
    Pattern(noAlpha, 3, 3, 16, false);
    ASSERT_EQ(S_OK, QorBitmapFlipHorizontal(&noAlpha));
    EXPECT_EQ(nullptr, noAlpha.m_pAlpha);
    CQorBitmap empty;
    EXPECT_EQ(E_INVALIDARG, QorBitmapFlipHorizontal(&empty));
}

TEST_F(QorBitmapTransformTest, ShrinkingAveragesAndOtherSizesInterpolate)
{
    CQorBitmap src;
    Pattern(src, 100, 100, 24, false);
    CQorBitmap half;
    ASSERT_EQ(S_OK, QorBitmapScale(&src, &half, 50, 50, FALSE, 0));
    ASSERT_EQ(50, half.Width());
    ASSERT_EQ(24, half.Depth());
    EXPECT_EQ(nullptr, half.m_pAlpha);
    // 2 x 2 blocks averaged (G = 4000), truncated.
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j) {
            // Channels are summed separately and divided once at the end. The first block has reds
            // 0, 37, 0, 37, greens 0, 0, 23, 23 and blues 0, 0, 0, 1, which gives RGB(18, 11, 0).
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const COLORREF c = src.GetPixel(2 * j + dx, 2 * i + dy);
                    sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
                }
            ASSERT_EQ(RGB(sum[0] / 4, sum[1] / 4, sum[2] / 4), half.GetPixel(j, i)) << j << "," << i;
        }

    // Width kept: the bilinear path, which at a factor of exactly 2 takes every other row.
    CQorBitmap flat;
    ASSERT_EQ(S_OK, QorBitmapScale(&src, &flat, 100, 50, FALSE, 0));
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 100; ++j) ASSERT_EQ(src.GetPixel(j, 2 * i), flat.GetPixel(j, i)) << j << "," << i;

    // Enlarging by 2: even columns are source pixels, odd ones halfway between them.
    CQorBitmap grey, big;
    ASSERT_EQ(S_OK, grey.CreateSized(nullptr, 3, 1, FALSE, TRUE, FALSE, 24));
    grey.SetPixel(0, 0, RGB(0, 0, 0));
    grey.SetPixel(1, 0, RGB(100, 100, 100));
    grey.SetPixel(2, 0, RGB(201, 201, 201));
    ASSERT_EQ(S_OK, QorBitmapScale(&grey, &big, 6, 2, FALSE, 0));
    // Column 3 lies halfway between 100 and 201, and 150.5 is truncated to 150. Column 5 would
    // need a pixel to the right of the last one and repeats 201. The row checked is the second,
    // which in the same way has no source row below it.
    const int expected[6] = {0, 50, 100, 150, 201, 201};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(RGB(expected[j], expected[j], expected[j]), big.GetPixel(j, 1)) << j;
}

TEST_F(QorBitmapTransformTest, KeyAndAlphaFollowTheNearestSourcePixel)
{
    // A 16-bit source whose middle column is the colour key.
    CQorBitmap src;
    ASSERT_EQ(S_OK, src.CreateSized(nullptr, 3, 3, FALSE, TRUE, FALSE, 16));
    for (int y = 0; y < 3; ++y) {
        src.SetPixel(0, y, RGB(255, 255, 255));
        src.SetPixel(1, y, QOR_COLORKEY);
        src.SetPixel(2, y, RGB(0, 0, 255));
    }
    ASSERT_EQ(S_OK, src.CreateAlpha(FALSE));
    // Column and row can both be read from the value: 201 is column 2, row 1. The largest, 202,
    // still fits a byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) src.SetAlpha(x, y, BYTE(x * 100 + y));
    CQorBitmap big;
    ASSERT_EQ(S_OK, QorBitmapScale(&src, &big, 9, 9, TRUE, QOR_COLORKEY));
    EXPECT_EQ(16, big.Depth());
    ASSERT_NE(nullptr, big.m_pAlpha);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            // Colour rounds to the nearest source column: columns 2, 3 and 4 give 1 and must be
            // the key. Column 8 would round to 3 and is held at 2.
            const int nearest = std::min(int(j / 3.0f + 0.5f), 2);
            // The last column and row keep their colour: no key leaks in from outside the source.
            EXPECT_EQ(nearest == 1, big.GetPixel(j, i) == QOR_COLORKEY) << j << "," << i;
            // Alpha truncates where the key test rounds, so the two change column at different
            // places: column 5 has its colour from the blue side but still the alpha of source
            // column 1.
            EXPECT_EQ(std::min(j / 3, 2) * 100 + std::min(i / 3, 2), big.GetAlpha(j, i)) << j << "," << i;
        }
    // Key pixels count as black when mixed: between the key and blue, nothing of magenta.
    const COLORREF mixed = big.GetPixel(5, 4);
    // Column 5 sits at 5 / 3 = 1.67, so a third of the key's red would remain here if the key were
    // mixed in as a colour.
    EXPECT_EQ(0, GetRValue(mixed));

    // Enlarging by 2 or more without any key pixel: no key appears at the edges.
    CQorBitmap plain, plainBig;
    Pattern(plain, 5, 4, 16, false);
    // Columns 13 and 14 fall beyond the centre of source column 4 (13 / 3 = 4.33), where the
    // neighbour to mix with does not exist. These are the places where a key could creep in.
    ASSERT_EQ(S_OK, QorBitmapScale(&plain, &plainBig, 15, 12, TRUE, QOR_COLORKEY));
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 15; ++j) ASSERT_NE(QOR_COLORKEY, plainBig.GetPixel(j, i)) << j << "," << i;
}

TEST_F(QorBitmapTransformTest, ScaleRefusesWhatItCannotMake)
{
    CQorBitmap empty, out, src;
    EXPECT_EQ(E_INVALIDARG, QorBitmapScale(&empty, &out, 10, 10, FALSE, 0));
    EXPECT_TRUE(out.IsEmpty());
    Pattern(src, 4, 4, 24, false);
    EXPECT_EQ(E_INVALIDARG, QorBitmapScale(&src, &out, 0, 10, FALSE, 0));
    EXPECT_EQ(E_INVALIDARG, QorBitmapScale(&src, &src, 2, 2, FALSE, 0));
    // A compatible bitmap is made a DIB first.
    CQorBitmap compat, scaled;
    ASSERT_EQ(S_OK, compat.CreateSized(nullptr, 4, 4, FALSE, FALSE, TRUE, -1));
    ASSERT_EQ(S_OK, QorBitmapScale(&compat, &scaled, 2, 2, FALSE, 0));
    // The conversion changes the source itself, so a caller holding a compatible bitmap finds it a
    // DIB after scaling.
    EXPECT_NE(nullptr, compat.m_pBits);
    // The source was created filled with the key. Averaging four equal pixels returns the same
    // colour, even with key handling switched off.
    EXPECT_EQ(QOR_COLORKEY, scaled.GetPixel(1, 1));
}

TEST_F(QorBitmapTransformTest, SkinPicturesScaledMirroredAndReflected)
{
    CQorBitmap picture, arrow, bigArrow;
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&picture, IDG_PICTURE, window_, module_, TRUE));
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&arrow, IDG_ROW_ARROW, window_, module_, TRUE));
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&bigArrow, IDG_ROW_ARROW_HI, window_, module_, TRUE));

    CQorBitmap small, large, wide, reflection;
    ASSERT_EQ(S_OK, QorBitmapScale(&picture, &small, 24, 24, FALSE, 0));
    ASSERT_EQ(S_OK, QorBitmapScale(&picture, &large, 96, 96, FALSE, 0));
    ASSERT_EQ(S_OK, QorBitmapScale(&picture, &wide, 72, 30, FALSE, 0));
    // Made from the 96-row picture, so it is 32 rows high. It is drawn at y = 100, right below the
    // large picture, which ends there.
    ASSERT_EQ(S_OK, QorBitmapCreateReflection(&reflection, &large));
    CQorBitmap mirrored, mirroredBig;
    // The flip would change the original, and both directions are drawn side by side, so the
    // mirrored arrow needs a bitmap of its own.
    ASSERT_EQ(S_OK, QorBitmapScale(&arrow, &mirrored, 11, 19, FALSE, 0));  // a copy at the same size
    ASSERT_EQ(S_OK, QorBitmapFlipHorizontal(&mirrored));
    ASSERT_EQ(S_OK, QorBitmapScale(&bigArrow, &mirroredBig, 23, 36, FALSE, 0));
    ASSERT_EQ(S_OK, QorBitmapFlipHorizontal(&mirroredBig));

    CQorBitmap canvas;
    MakeCanvas(canvas, 240, 200);
    QorDrawImage(&canvas, 4, 4, 48, 48, &picture, 0, 0, 1, 255);
    QorDrawImage(&canvas, 56, 4, 24, 24, &small, 0, 0, 1, 255);
    QorDrawImage(&canvas, 56, 32, 72, 30, &wide, 0, 0, 1, 255);
    QorDrawImage(&canvas, 136, 4, 96, 96, &large, 0, 0, 1, 255);
    QorDrawImage(&canvas, 136, 100, 96, 32, &reflection, 0, 0, 1, 255);
    QorDrawImage(&canvas, 8, 70, 11, 19, &arrow, 0, 0, 1, 255);
    QorDrawImage(&canvas, 24, 70, 11, 19, &mirrored, 0, 0, 1, 255);
    QorDrawImage(&canvas, 8, 110, 23, 36, &bigArrow, 0, 0, 1, 255);
    QorDrawImage(&canvas, 40, 110, 23, 36, &mirroredBig, 0, 0, 1, 255);
    // The comparison reads the canvas, so all drawing has to be done by this point. The small
    // arrows lie on the dark half, and the large ones and the reflection on the light half.
    EXPECT_TRUE(plat::testing::MatchesGolden(canvas.m_hDC, "framework/tests/golden/skin_transforms.png"));
}
