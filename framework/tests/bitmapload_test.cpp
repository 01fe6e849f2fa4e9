// Skin image loading: resources decoded through the imaging component, alpha recovered from
// drawings on black and on white.
#include "QorBitmapLoad.h"

#include <cstdlib>

#include "QorBitmapTransform.h"
#include "QorDraw.h"
#include "SkinTest.h"

using skintest::As565;
using skintest::ResourceRgba;

namespace {

// Loads pictures from the test module's resources and compares them with references obtained
// another way: the RGBA bytes of the same resource, a table of drawings on black and white worked
// out by hand, a load of the whole picture at once, and a plain load followed by QorBitmapScale.
// The display is 16 bits deep here, so source colours go through As565 before an exact comparison.
// The window and module handles come from the SkinTest base, and the loader refuses a null for
// either.
class QorBitmapLoadTest : public skintest::SkinTest {};

// A 24-bit DIB of w x 1 pixels given as (b, g, r) triples.
void Fill24(CQorBitmap& b, const std::vector<std::array<BYTE, 3>>& px)
{
    // A failing assertion returns from this helper but not from the calling test, which would go
    // on with an unfilled bitmap.
    ASSERT_EQ(S_OK, b.CreateSized(nullptr, int(px.size()), 1, FALSE, TRUE, FALSE, 24));
    // Three bytes a pixel in the DIB's own blue, green, red order. With a single row the padding
    // at a row's end plays no part.
    for (size_t x = 0; x < px.size(); ++x) std::memcpy(b.Row(0) + x * 3, px[x].data(), 3);
}

}  // namespace

TEST_F(QorBitmapLoadTest, AlphaPlaneEqualsTheSourcesAlpha)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> src = ResourceRgba(IDG_ALPHA_STEPS, &w, &h);
    ASSERT_EQ(6, w);
    ASSERT_EQ(2, h);
    // The test picture holds the alpha steps that matter at the ends of the range.
    const BYTE steps[] = {0, 1, 127, 128, 254, 255};
    for (int x = 0; x < 6; ++x) {
        // Both rows carry the same steps. For x = 3 the alphas are bytes 15 and 39 of the RGBA
        // data, and both must be 128.
        ASSERT_EQ(steps[x], src[size_t(x) * 4 + 3]);
        ASSERT_EQ(steps[x], src[size_t(6 + x) * 4 + 3]);
    }

    CQorBitmap b;
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&b, IDG_ALPHA_STEPS, window_, module_, FALSE));
    ASSERT_EQ(6, b.Width());
    ASSERT_EQ(2, b.Height());
    ASSERT_NE(nullptr, b.m_pAlpha);
    ASSERT_NE(nullptr, b.m_pBits);
    EXPECT_EQ(16, b.Depth());  // the display's depth
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const uint8_t* s = &src[(size_t(y) * w + x) * 4];
            const int a = s[3];
            EXPECT_EQ(a, b.GetAlpha(x, y));
            const COLORREF got = b.GetPixel(x, y);
            if (a == 0) {
                EXPECT_EQ(0u, got);  // fully transparent: black
            } else if (a == 255) {
                EXPECT_EQ(As565(RGB(s[0], s[1], s[2])), got);
            } else if (a >= 127) {
                // Colour worked back from the drawing on black: within rounding of the source.
                const int tol = 255 / a + 1 + 8;
                // One step in the drawing on black is worth about 255 / a after the division, and
                // 8 is one step of a 5-bit channel. The tolerance is 11 at alpha 127 and 10 at 128
                // and 254. Alpha 1 reaches no colour check at all.
                EXPECT_NEAR(s[0], GetRValue(got), tol);
                EXPECT_NEAR(s[1], GetGValue(got), tol);
                EXPECT_NEAR(s[2], GetBValue(got), tol);
            }
        }
    // White at alpha 128 comes back as white.
    EXPECT_EQ(As565(RGB(255, 255, 255)), b.GetPixel(3, 0));
}

TEST_F(QorBitmapLoadTest, AlphaFromBlackWhiteCases)
{
    struct Case {
        const char* name;
        std::array<BYTE, 3> black, white;
        BYTE alpha;
        std::array<BYTE, 3> colour;
    };
    // Bytes are in blue, green, red order, and the rows obey alpha = 255 - (white - black) and
    // colour = black * 255 / alpha. For the last row, 255 - (95 - 40) = 200 and 40 * 255 / 200 =
    // 51; the other channels give the same alpha, with 120 turning into 153 and 200 into 255.
    // Alpha 0 has no colour to work back, so black is expected.
    const Case cases[] = {
        {"transparent", {0, 0, 0}, {255, 255, 255}, 0, {0, 0, 0}},
        {"white at 128", {128, 128, 128}, {255, 255, 255}, 128, {255, 255, 255}},
        {"opaque", {10, 20, 30}, {10, 20, 30}, 255, {10, 20, 30}},
        {"blue at 1", {1, 0, 0}, {255, 254, 254}, 1, {255, 0, 0}},
        {"colour at 200", {40, 120, 200}, {95, 175, 255}, 200, {51, 153, 255}},
    };
    std::vector<std::array<BYTE, 3>> k, wh;
    for (const Case& c : cases) {
        k.push_back(c.black);
        wh.push_back(c.white);
    }
    CQorBitmap black, white;
    Fill24(black, k);
    Fill24(white, wh);
    // The result goes into the first argument: the black drawing gains the alpha plane and its
    // pixels are replaced by the recovered colours. Swapping the arguments would put the result in
    // the wrong bitmap.
    ASSERT_EQ(S_OK, QorBitmapAlphaFromBlackWhite(&black, &white));
    for (size_t x = 0; x < std::size(cases); ++x) {
        SCOPED_TRACE(cases[x].name);
        EXPECT_EQ(cases[x].alpha, black.GetAlpha(int(x), 0));
        EXPECT_EQ(0, std::memcmp(black.Row(0) + x * 3, cases[x].colour.data(), 3));
    }

    // Refused: different sizes, different depths, no pixels.
    CQorBitmap other, shallow, empty;
    Fill24(other, {{0, 0, 0}});
    // Same width and height as the black drawing, so the depth alone is the reason for the
    // refusal.
    ASSERT_EQ(S_OK, shallow.CreateSized(nullptr, int(std::size(cases)), 1, FALSE, TRUE, FALSE, 16));
    EXPECT_EQ(E_INVALIDARG, QorBitmapAlphaFromBlackWhite(&black, &other));
    EXPECT_EQ(E_INVALIDARG, QorBitmapAlphaFromBlackWhite(&black, &shallow));
    EXPECT_EQ(E_INVALIDARG, QorBitmapAlphaFromBlackWhite(&black, &empty));
    EXPECT_EQ(E_INVALIDARG, QorBitmapAlphaFromBlackWhite(&empty, &black));
}

TEST_F(QorBitmapLoadTest, OpaquePicturesStayCompatibleUnlessKeptAsDib)
{
    CQorBitmap plain;
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&plain, IDG_OPAQUE, window_, module_, FALSE));
    EXPECT_EQ(4, plain.Width());
    EXPECT_EQ(3, plain.Height());
    EXPECT_EQ(nullptr, plain.m_pBits);
    EXPECT_EQ(nullptr, plain.m_pAlpha);
    // Its pixels are there all the same.
    EXPECT_EQ(RGB(248, 0, 0), plain.GetPixel(0, 0));
    // The last pixel of the picture is 248, 0, 248, which 5-bit channels hold exactly, so it reads
    // back as the colour key itself.
    EXPECT_EQ(QOR_COLORKEY, plain.GetPixel(3, 2));

    CQorBitmap dib;
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&dib, IDG_OPAQUE, window_, module_, TRUE));
    ASSERT_NE(nullptr, dib.m_pBits);
    EXPECT_EQ(nullptr, dib.m_pAlpha);
    EXPECT_EQ(16, dib.Depth());
    // Indexed row first, then column, in full 8-bit colours; As565 brings them down to what the
    // 16-bit DIB can hold.
    const COLORREF expected[3][4] = {
        {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
        {RGB(0, 0, 0), RGB(64, 64, 64), RGB(128, 128, 128), RGB(192, 192, 192)},
        {RGB(200, 100, 50), RGB(50, 100, 200), RGB(119, 175, 57), RGB(248, 0, 248)},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(As565(expected[y][x]), dib.GetPixel(x, y)) << x << "," << y;

    // A picture with alpha is always a DIB with a plane, whatever the flag.
    CQorBitmap frame;
    ASSERT_EQ(S_OK, QorBitmapLoadGif(&frame, IDG_SELECT_FRAME, window_, module_, FALSE));
    EXPECT_NE(nullptr, frame.m_pBits);
    ASSERT_NE(nullptr, frame.m_pAlpha);
    EXPECT_EQ(20, frame.Width());
    EXPECT_LT(frame.GetAlpha(0, 0), 64);     // rounded corner
    EXPECT_GT(frame.GetAlpha(10, 15), 200);  // body
}

TEST_F(QorBitmapLoadTest, BadArgumentsAndBrokenPicturesFailCleanly)
{
    CQorBitmap b;
    // The sixth argument fills the bitmap with the colour key. Size and fill are looked at again
    // after the refused calls, so a loader that recreated or cleared its target before checking
    // its arguments would be noticed.
    ASSERT_EQ(S_OK, b.CreateSized(nullptr, 3, 3, FALSE, TRUE, TRUE, 16));
    // Bad arguments touch nothing.
    EXPECT_EQ(E_INVALIDARG, QorBitmapLoadGif(&b, 0, window_, module_, FALSE));
    EXPECT_EQ(E_INVALIDARG, QorBitmapLoadGif(&b, IDG_OPAQUE, nullptr, module_, FALSE));
    EXPECT_EQ(E_INVALIDARG, QorBitmapLoadGif(&b, IDG_OPAQUE, window_, nullptr, FALSE));
    EXPECT_EQ(3, b.Width());
    EXPECT_EQ(QOR_COLORKEY, b.GetPixel(1, 1));

    struct Case {
        const char* name;
        UINT id;
        HRESULT expected;
    };
    const Case cases[] = {
        {"missing resource", 999, E_OUTOFMEMORY},
        {"empty resource", IDG_EMPTY, E_INVALIDARG},
        {"not a picture", IDG_NOT_A_PICTURE, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
        {"truncated PNG", IDG_TRUNCATED, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {"header of 100000 x 100000", IDG_HUGE_HEADER, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bitmap for each case, so nothing from an earlier one can influence the check of
        // the pixels.
        CQorBitmap t;
        // The flag asks for a DIB on purpose: an opaque picture loaded without it has a null
        // m_pBits even on success, and the check below would then prove nothing.
        EXPECT_EQ(c.expected, QorBitmapLoadGif(&t, c.id, window_, module_, TRUE));
        EXPECT_EQ(nullptr, t.m_pBits);
    }
    // After all that the loader still works.
    CQorBitmap ok;
    EXPECT_EQ(S_OK, QorBitmapLoadGif(&ok, IDG_PICTURE, window_, module_, FALSE));
}

TEST_F(QorBitmapLoadTest, LargePicturesLoadedBandByBandAsDrawnWhole)
{
    const UINT ids[] = {IDG_GLOBE_STRIP, IDG_GLOBE_STRIP_SMALL, IDG_LARGE_OPAQUE};
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        CQorBitmap whole, loaded;
        bool alpha = false;
        ASSERT_EQ(S_OK, skintest::LoadWhole(&whole, id, &alpha));
        // The two strips have alpha and the large opaque picture has none, so the comparison
        // covers both ways of loading.
        EXPECT_EQ(id != IDG_LARGE_OPAQUE, alpha);
        ASSERT_EQ(S_OK, QorBitmapLoadGif(&loaded, id, window_, module_, TRUE));
        EXPECT_EQ(16, loaded.Depth());
        EXPECT_EQ("", skintest::FirstDifference(whole, loaded));
    }
}

TEST_F(QorBitmapLoadTest, ScaledLoadIsTheLoadScaled)
{
    struct Case {
        UINT id;
        int width, height;
    };
    // The strip is 5952 x 192. Hence 2976 x 96 is a factor of 2 both ways and 1984 x 64 a factor
    // of 3, while 5952 / 3000 = 1.984 is no whole factor.
    const Case cases[] = {
        {IDG_GLOBE_STRIP, 2976, 96},       // halved, band by band
        {IDG_GLOBE_STRIP, 1984, 64},       // a third
        {IDG_GLOBE_STRIP, 5952, 96},       // rows halved only
        {IDG_GLOBE_STRIP, 2976, 192},      // columns halved only
        {IDG_GLOBE_STRIP, 5952, 192},      // its own size
        {IDG_GLOBE_STRIP, 3000, 100},      // not whole multiples: scaled whole
        {IDG_GLOBE_STRIP_SMALL, 620, 20},  // a fifth
        {IDG_LARGE_OPAQUE, 150, 60},       // without alpha
        {IDG_LARGE_OPAQUE, 600, 240},      // enlarged
        {IDG_PICTURE_HI, 48, 48},          // small: one band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " to " << c.width << " x " << c.height);
        CQorBitmap source, want, got;
        ASSERT_EQ(S_OK, QorBitmapLoadGif(&source, c.id, window_, module_, TRUE));
        // The reference is the full-size load scaled afterwards. The scaled load has to match it
        // pixel for pixel, so a block of source rows wrongly cut at the edge of a band would show
        // as a difference.
        ASSERT_EQ(S_OK, QorBitmapScale(&source, &want, c.width, c.height, FALSE, 0));
        ASSERT_EQ(S_OK, QorBitmapLoadGifScaled(&got, c.id, window_, module_, c.width, c.height));
        EXPECT_EQ("", skintest::FirstDifference(want, got));
    }
    CQorBitmap b;
    EXPECT_EQ(E_INVALIDARG, QorBitmapLoadGifScaled(&b, IDG_PICTURE, window_, module_, 0, 10));
    EXPECT_EQ(E_INVALIDARG, QorBitmapLoadGifScaled(&b, IDG_PICTURE, nullptr, module_, 10, 10));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA),
              QorBitmapLoadGifScaled(&b, IDG_TRUNCATED, window_, module_, 10, 10));
    // The same bitmap went through all three failing calls, so this covers the refused arguments
    // as well as the picture that broke off while decoding.
    EXPECT_TRUE(b.IsEmpty());
}
