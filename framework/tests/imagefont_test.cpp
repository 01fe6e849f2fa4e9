// The image font: glyphs found from the marker row, scaling, and where text is drawn.
#include <gtest/gtest.h>
#include <windows.h>

#include "QorImageFont.h"
#include "skin_screen_test.h"

namespace {

const UINT kGlyphs = 300, kNotAPicture = 301;

class ImageFontTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override
    {
        StartDevice("qvga");
        ASSERT_EQ(S_OK, target_.CreateSized(nullptr, 40, 10, FALSE, TRUE, FALSE, 16));
        target_.FillRect(RECT{0, 0, 40, 10}, RGB(0, 0, 0));
    }
    void TearDown() override
    {
        target_.Destroy();
        SkinScreenTest::TearDown();
    }
    // The first column of `row` at or after `from` that is not black; -1 when none.
    int FirstLit(int row, int from = 0)
    {
        for (int x = from; x < target_.Width(); ++x)
            if (target_.GetPixel(x, row) != RGB(0, 0, 0)) return x;
        return -1;
    }
    int LitCount(int row)
    {
        int n = 0;
        for (int x = 0; x < target_.Width(); ++x) n += target_.GetPixel(x, row) != RGB(0, 0, 0);
        return n;
    }

    CQorBitmap target_;
};

TEST_F(ImageFontTest, MarkerRunsBecomeGlyphsFromTheSpace)
{
    CQorImageFont font;
    EXPECT_EQ(0, font.IsLoaded());
    ASSERT_EQ(1, font.Load(kGlyphs, window_, module_, -1));
    EXPECT_EQ(1, font.IsLoaded());
    ASSERT_EQ(2, font.GlyphCount());
    ASSERT_NE(nullptr, font.Glyph(u' '));
    EXPECT_EQ(5, font.Glyph(u' ')->width);
    EXPECT_EQ(0, font.Glyph(u' ')->x);
    EXPECT_EQ(3, font.Glyph(u'!')->width);
    EXPECT_EQ(6, font.Glyph(u'!')->x);
    EXPECT_EQ(nullptr, font.Glyph(u'"'));  // beyond the last glyph
    EXPECT_EQ(nullptr, font.Glyph(u'\t'));
    EXPECT_EQ(4, font.Strip().Height());  // the marker row is not part of the strip
    EXPECT_EQ(10, font.Strip().Width());
    EXPECT_EQ(11, font.TextWidth(u" !\t\"!"));  // unknown characters take no room

    font.Clear();
    EXPECT_EQ(0, font.IsLoaded());
    EXPECT_EQ(0, font.GlyphCount());
    EXPECT_EQ(0, font.Load(kNotAPicture, window_, module_, -1));
    EXPECT_EQ(0, font.Load(kGlyphs, window_, module_, 0));
    EXPECT_EQ(0, font.Load(999, window_, module_, -1));
    EXPECT_EQ(0, font.IsLoaded());
}

TEST_F(ImageFontTest, ScalingResizesTheStripAndTheGlyphs)
{
    CQorImageFont font;
    ASSERT_EQ(1, font.Load(kGlyphs, window_, module_, 8));
    EXPECT_EQ(8, font.Strip().Height());
    EXPECT_EQ(16, font.Strip().Width());  // 8 * 10 / 5, the marker row counted
    EXPECT_EQ(8, font.Glyph(u' ')->width);
    EXPECT_EQ(0, font.Glyph(u' ')->x);
    EXPECT_EQ(4, font.Glyph(u'!')->width);  // 3 * 8 / 5 = 4.8, cut
    EXPECT_EQ(10, font.Glyph(u'!')->x);     // 6 * 8 / 5 + 0.5 = 10.1, cut
    // The strip's own height asks for no scaling.
    ASSERT_EQ(1, font.Load(kGlyphs, window_, module_, 4));
    EXPECT_EQ(10, font.Strip().Width());
}

TEST_F(ImageFontTest, DrawPlacesTheTextByTheFlags)
{
    CQorImageFont font;
    ASSERT_EQ(1, font.Load(kGlyphs, window_, module_, -1));
    struct Case {
        const char* what;
        const WCHAR* text;
        RECT rect;
        UINT flags;
        int firstLit;  // column
        int litRow;    // a row the glyph covers
    } cases[] = {
        {"left", u" ", {3, 0, 40, 10}, 0, 3, 0},
        {"centred", u" !", {0, 0, 40, 10}, QOR_IMAGEFONT_CENTER, 20 - 4, 0},
        {"right", u" ", {0, 0, 30, 10}, QOR_IMAGEFONT_RIGHT, 25, 0},
        {"centred vertically", u" ", {0, 0, 40, 10}, QOR_IMAGEFONT_CENTER | QOR_IMAGEFONT_VCENTER, 18, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target_.FillRect(RECT{0, 0, 40, 10}, RGB(0, 0, 0));
        font.Draw(&target_, c.text, c.rect, c.flags, -1);
        EXPECT_EQ(c.firstLit, FirstLit(c.litRow));
    }
    // Centred vertically in a 10-row rectangle the 4 rows start at row 3.
    EXPECT_EQ(-1, FirstLit(2));
    EXPECT_EQ(-1, FirstLit(7));
    // The red glyph is drawn as it is; the blue one blends at half strength.
    target_.FillRect(RECT{0, 0, 40, 10}, RGB(0, 0, 0));
    font.Draw(&target_, u" !", RECT{0, 0, 40, 10}, 0, -1);
    EXPECT_EQ(RGB(0xF8, 0, 0), target_.GetPixel(0, 0));
    const COLORREF blue = target_.GetPixel(5, 0);
    EXPECT_EQ(0u, GetRValue(blue));
    EXPECT_GT(GetBValue(blue), 0x60);
    EXPECT_LT(GetBValue(blue), 0xA0);
}

TEST_F(ImageFontTest, NothingToDrawLeavesTheTargetAlone)
{
    CQorImageFont font;
    font.Draw(&target_, u" ", RECT{0, 0, 40, 10}, 0, -1);  // not loaded
    EXPECT_EQ(0, LitCount(0));
    ASSERT_EQ(1, font.Load(kGlyphs, window_, module_, -1));
    for (const WCHAR* text : {u"", u"\x1F\x01", u"\"#"}) font.Draw(&target_, text, RECT{0, 0, 40, 10}, 0, -1);
    font.Draw(&target_, nullptr, RECT{0, 0, 40, 10}, 0, -1);
    EXPECT_EQ(0, LitCount(0));
}

TEST_F(ImageFontTest, TextLeftOfTheRectangleIsClippedInPlace)
{
    CQorImageFont font;
    ASSERT_EQ(1, font.Load(kGlyphs, window_, module_, -1));
    // Right-aligned at 6, "  !" (13 wide) starts at -7: the first glyph lies wholly left of the
    // edge at 0, the second shows its last 3 columns, and "!" stays at 3.
    font.Draw(&target_, u"  !", RECT{0, 0, 6, 10}, QOR_IMAGEFONT_RIGHT, -1);
    EXPECT_EQ(0, FirstLit(0));
    EXPECT_EQ(6, LitCount(0));
    EXPECT_EQ(0u, GetRValue(target_.GetPixel(3, 0)));  // blue "!"
    EXPECT_NE(0u, GetBValue(target_.GetPixel(3, 0)));
    EXPECT_EQ(RGB(0xF8, 0, 0), target_.GetPixel(2, 0));
}

}  // namespace
