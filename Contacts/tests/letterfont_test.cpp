// The program's letter fonts: every character from the space to '~' has a glyph, and text set in
// them, at both resolutions, against golden images.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "QorDraw.h"
#include "QorImageFont.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/server.h"
#include "resource.h"
#include "device_test.h"

namespace {

class LetterFontTest : public plat::testing::DeviceTest {};

TEST_F(LetterFontTest, TextInBothSizes)
{
    struct Case {
        UINT id;
        int rows;
        int width;
        const char* golden;
    } cases[] = {
        {IDG_LETTER_FONT, 36, 240, "Contacts/tests/golden/letter_font_qvga.png"},
        {IDG_LETTER_FONT_HI, 72, 480, "Contacts/tests/golden/letter_font_vga.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        CQorImageFont font;
        ASSERT_EQ(1, font.Load(c.id, GetDesktopWindow(), GetModuleHandleW(nullptr), -1));
        EXPECT_EQ(c.rows, font.Strip().Height());
        EXPECT_EQ(95, font.GlyphCount());  // ' ' to '~'
        for (WCHAR ch = u' '; ch <= u'~'; ++ch) EXPECT_GT(font.Glyph(ch)->width, 0) << char(ch);

        // Lines of the list's big letters and typed text over a list-like background.
        CQorBitmap page;
        const int h = c.rows * 6;
        ASSERT_EQ(S_OK, page.CreateSized(nullptr, c.width, h, FALSE, TRUE, FALSE, 16));
        QorGradientFillV(&page, RECT{0, 0, c.width, h}, RGB(0x5A, 0x5E, 0x62), RGB(0x1C, 0x1E, 0x20), FALSE);
        const WCHAR* lines[] = {u"ABCDEFGH", u"IJKLMNOP", u"QRSTUVW", u"XYZ bro", u"01234567", u"89@#&?!~"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_LE(font.TextWidth(lines[i]), c.width) << i;
            font.Draw(&page, lines[i], RECT{0, i * c.rows, c.width, (i + 1) * c.rows},
                      QOR_IMAGEFONT_CENTER | QOR_IMAGEFONT_VCENTER, -1);
        }
        EXPECT_TRUE(plat::testing::MatchesGolden(page.m_hDC, c.golden));
    }
}

}  // namespace
