// The image-font renderer: a marker row that marks exactly each glyph's columns, glyphs inside
// their cells, and refused faces and sizes.
#include <gtest/gtest.h>

#include <string>

#include "imagefont_render.h"

namespace {

// The face has to be installed at this path; without it the marker row test fails rather than
// being skipped.
const char kFace[] = "/usr/share/wine/fonts/tahomabd.ttf";

uint8_t Alpha(const imagefont::Strip& s, int x, int y) { return s.pixels[(size_t(y) * s.width + x) * 4 + 3]; }

TEST(ImageFontRender, TheMarkerRowIsBlackOverEachGlyphAndClearBetween)
{
    imagefont::Style style;
    style.glyphHeight = 20;
    imagefont::Strip strip;
    std::string error;
    ASSERT_TRUE(imagefont::Render(kFace, style, &strip, &error)) << error;
    EXPECT_EQ(21, strip.height);
    ASSERT_EQ(95u, strip.glyphs.size());  // ' ' to '~'
    // Rebuilds the expected start of each cell from the widths alone. It ends one past a separator
    // that the strip does not have, hence x - 1 below.
    int x = 0;
    for (size_t k = 0; k < strip.glyphs.size(); ++k) {
        const imagefont::Strip::Glyph& g = strip.glyphs[k];
        SCOPED_TRACE(char(32 + k));
        EXPECT_EQ(x, g.x);
        ASSERT_GT(g.width, 0);
        for (int i = g.x; i < g.x + g.width; ++i) {
            const uint8_t* p = &strip.pixels[size_t(i) * 4];
            ASSERT_EQ(0, p[0] + p[1] + p[2]);
            ASSERT_EQ(255, p[3]);
        }
        // The last cell is left out because the column after it would index into the next row, or
        // past the end of the pixels on the last row.
        if (k + 1 < strip.glyphs.size()) {
            // One clear column between cells, on every row.
            for (int y = 0; y < strip.height; ++y) ASSERT_EQ(0, Alpha(strip, g.x + g.width, y));
        }
        x = g.x + g.width + 1;
    }
    EXPECT_EQ(x - 1, strip.width);
    // The space is clear below its marker; a letter is not.
    const imagefont::Strip::Glyph& space = strip.glyphs[0];
    const imagefont::Strip::Glyph& m = strip.glyphs['M' - 32];
    // The sums start at row 1, since the marker row is opaque over every cell and would count as
    // ink.
    int spaceInk = 0, letterInk = 0;
    for (int y = 1; y < strip.height; ++y) {
        for (int i = space.x; i < space.x + space.width; ++i) spaceInk += Alpha(strip, i, y);
        for (int i = m.x; i < m.x + m.width; ++i) letterInk += Alpha(strip, i, y);
    }
    EXPECT_EQ(0, spaceInk);
    EXPECT_GT(letterInk, 0);
}

TEST(ImageFontRender, RefusesUnusableFacesAndSizes)
{
    imagefont::Strip strip;
    std::string error;
    // The default style passes the range check, so it is opening the file that fails here.
    EXPECT_FALSE(imagefont::Render("/no/such/face.ttf", imagefont::Style{}, &strip, &error));
    EXPECT_NE(std::string::npos, error.find("/no/such/face.ttf"));
    // 3 and 513 sit just outside the accepted 4 to 512. These are refused before the font is
    // opened.
    for (int height : {0, 3, 513}) {
        imagefont::Style style;
        style.glyphHeight = height;
        EXPECT_FALSE(imagefont::Render(kFace, style, &strip, &error)) << height;
    }
}

}  // namespace
