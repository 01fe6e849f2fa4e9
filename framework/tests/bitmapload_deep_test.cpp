// Skin image loading on a display deeper than 16 bits: pictures stay 24-bit, colours exact.
#include "QorBitmapLoad.h"

#include "QorBitmapTransform.h"
#include "QorDraw.h"
#include "SkinTest.h"
#include "plat/device.h"

using skintest::ResourceRgba;

namespace {

// The device's display is 32 bits deep before anything reads the depth.
class QorBitmapLoadDeepTest : public skintest::SkinTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plat::SetDeviceSetting("depth", "32"));
        skintest::SkinTest::SetUp();
        // A failed assertion here keeps the test body from running, so a depth setting that did
        // not take shows up as itself and not as wrong picture depths further on.
        ASSERT_EQ(32, QorDisplayDepth());
    }
};

}  // namespace

TEST_F(QorBitmapLoadDeepTest, PicturesWithAlphaAreTwentyFourBitDibs)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> src = ResourceRgba(IDG_ALPHA_STEPS, &w, &h);
    ASSERT_EQ(6, w);
    CQorBitmap b;
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&b, IDG_ALPHA_STEPS, window_, module_, FALSE));
    ASSERT_EQ(24, b.Depth());
    ASSERT_NE(nullptr, b.m_pAlpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &src[(size_t(y) * w + x) * 4];
            EXPECT_EQ(s[3], b.GetAlpha(x, y)) << x << "," << y;
            // Between the two ends the loop compares alpha but not colour, because little of the
            // colour survives a small alpha: at alpha 1 a channel drawn on black is 0 or 1.
            if (s[3] == 255) {
                EXPECT_EQ(RGB(s[0], s[1], s[2]), b.GetPixel(x, y)) << x << "," << y;
            } else if (s[3] == 0) {
                EXPECT_EQ(0u, b.GetPixel(x, y)) << x << "," << y;
            }
        }
    // White at alpha 128 (128 on black, 255 on white) comes back exactly white.
    EXPECT_EQ(RGB(255, 255, 255), b.GetPixel(3, 0));
}

TEST_F(QorBitmapLoadDeepTest, OpaquePicturesKeepTheirColours)
{
    CQorBitmap dib, plain;
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&dib, IDG_OPAQUE, window_, module_, TRUE));
    EXPECT_EQ(24, dib.Depth());
    EXPECT_EQ(nullptr, dib.m_pAlpha);
    EXPECT_EQ(RGB(200, 100, 50), dib.GetPixel(0, 2));
    // 119 and 57 are no multiples of 8 and 175 is none of 4, so passing through 5-6-5 pixels on
    // the way would change this colour.
    EXPECT_EQ(RGB(119, 175, 57), dib.GetPixel(2, 2));
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&plain, IDG_OPAQUE, window_, module_, FALSE));
    // Without the keep-as-DIB flag an opaque picture has no directly addressable pixels; GetPixel
    // still reads them.
    EXPECT_EQ(nullptr, plain.m_pBits);
    EXPECT_EQ(RGB(50, 100, 200), plain.GetPixel(1, 2));
}

TEST_F(QorBitmapLoadDeepTest, LargePicturesBandByBandAsWholeAndScaled)
{
    for (UINT id : {IDG_GLOBE_STRIP, IDG_LARGE_OPAQUE}) {
        SCOPED_TRACE(id);
        CQorBitmap whole, loaded, want, got;
        bool alpha = false;
        ASSERT_EQ(S_OK, skintest::LoadWhole(&whole, id, &alpha));
        ASSERT_EQ(S_OK, QorBitmapLoadGif(&loaded, id, window_, module_, TRUE));
        EXPECT_EQ(24, loaded.Depth());
        EXPECT_EQ("", skintest::FirstDifference(whole, loaded));
        // Half the size in both directions. Scaling while loading must give the same pixels as
        // loading first and scaling afterwards, with alpha (the strip) and without.
        const int w = loaded.Width() / 2, h = loaded.Height() / 2;
        ASSERT_EQ(S_OK, QorBitmapScale(&loaded, &want, w, h, FALSE, 0));
        ASSERT_EQ(S_OK, QorBitmapLoadGifScaled(&got, id, window_, module_, w, h));
        EXPECT_EQ("", skintest::FirstDifference(want, got));
    }
}
