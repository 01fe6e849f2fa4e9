// CQorBitmap: creation, pixels, alpha plane, depth conversion, hand-over.
#include <gtest/gtest.h>

#include <cstring>

#include "QorBitmap.h"
#include "QorDraw.h"
#include "plat/device.h"
#include "temp_device.h"

namespace {

// Holds CQorBitmap to exact pixel, row and alpha values, so a change in rounding, row order or
// ownership shows at once. Several tests write through the pixel calls and read the raw memory, or
// the reverse, which ties both to one layout. The fixture gives each test its own temporary
// device, made before the test's bitmaps and kept until they are gone.
class QorBitmapTest : public ::testing::Test {
protected:
    plat::testing::TempDevice device;
};

TEST_F(QorBitmapTest, PixelsOfSixteenAndTwentyFourBits)
{
    CQorBitmap empty;
    // An empty bitmap reads as 0, whereas a created one answers the colour key outside its area.
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
    EXPECT_EQ(empty.SetPixel(0, 0, 0), E_INVALIDARG);

    CQorBitmap b16;
    ASSERT_EQ(b16.CreateSized(nullptr, 4, 3, FALSE, TRUE, FALSE, 16), S_OK);
    EXPECT_EQ(b16.Depth(), 16);
    EXPECT_EQ(b16.GetPixel(4, 0), QOR_COLORKEY);
    EXPECT_EQ(b16.GetPixel(0, -1), QOR_COLORKEY);
    WORD all = 0xFFFF;
    // Two bytes per pixel put x = 1 at offset 2. Full 5-6-5 fields read back as 248, 252, 248
    // because the missing low bits stay zero.
    memcpy(b16.Row(2) + 2, &all, 2);
    EXPECT_EQ(b16.GetPixel(1, 2), RGB(248, 252, 248));
    // The low bits are cut off, not rounded: 86 / 8 = 10, 52 / 4 = 13 and 18 / 8 = 2. Pixel 3 lies
    // at byte 6.
    ASSERT_EQ(b16.SetPixel(3, 1, RGB(86, 52, 18)), S_OK);
    WORD w;
    memcpy(&w, b16.Row(1) + 6, 2);
    EXPECT_EQ(w >> 11, 10);
    EXPECT_EQ((w >> 5) & 0x3F, 13);
    EXPECT_EQ(w & 0x1F, 2);
    EXPECT_EQ(b16.SetPixel(9, 9, 0), S_OK);  // outside: nothing
    // Bottom-up: image row 0 is the last memory row.
    EXPECT_EQ(b16.Row(0), b16.Bits() + 2 * b16.Stride());

    CQorBitmap b24;
    ASSERT_EQ(b24.CreateSized(nullptr, 3, 2, FALSE, TRUE, FALSE, 24), S_OK);
    // Three pixels need 9 bytes, padded to 12.
    EXPECT_EQ(b24.Stride(), 12);  // DWORD-aligned rows
    ASSERT_EQ(b24.SetPixel(2, 0, RGB(1, 2, 3)), S_OK);
    // Pixel 2 starts at byte 6 with blue first, so byte 6 is blue and byte 8 is red.
    EXPECT_EQ(b24.Row(0)[6], 3);
    EXPECT_EQ(b24.Row(0)[8], 1);
    EXPECT_EQ(b24.GetPixel(2, 0), RGB(1, 2, 3));
}

TEST_F(QorBitmapTest, CreationFlagsAndFailures)
{
    CQorBitmap key;
    // The last flag fills the new bitmap with the colour key. In 5-6-5 that is full red and blue
    // without green, 0xF81F.
    ASSERT_EQ(key.CreateSized(nullptr, 5, 5, FALSE, TRUE, TRUE, 16), S_OK);
    EXPECT_EQ(key.GetPixel(4, 4), QOR_COLORKEY);
    WORD w;
    memcpy(&w, key.Row(0), 2);
    EXPECT_EQ(w, 0xF81F);

    // The copy flag takes the reference's pixels at the rectangle's top-left corner.
    CQorBitmap source;
    ASSERT_EQ(source.CreateSized(nullptr, 10, 10, FALSE, TRUE, FALSE, 24), S_OK);
    source.SetPixel(6, 7, RGB(200, 100, 50));
    CQorBitmap copy;
    // The rectangle starts at (5, 5), so source pixel (6, 7) arrives at (1, 2).
    ASSERT_EQ(copy.Create(source.GetDC(), RECT{5, 5, 9, 9}, TRUE, TRUE, FALSE, 24), S_OK);
    EXPECT_EQ(copy.GetPixel(1, 2), RGB(200, 100, 50));

    for (int size : {0, -3}) {
        CQorBitmap bad;
        EXPECT_EQ(bad.CreateSized(nullptr, size, 4, FALSE, TRUE, FALSE, 16), E_OUTOFMEMORY);
        EXPECT_TRUE(bad.IsEmpty());
    }
    // A compatible bitmap has no bits but still draws through GDI.
    CQorBitmap compatible;
    ASSERT_EQ(compatible.CreateSized(nullptr, 4, 4, FALSE, FALSE, FALSE, -1), S_OK);
    EXPECT_EQ(compatible.Bits(), nullptr);
    EXPECT_EQ(compatible.Depth(), 16);
    compatible.SetPixel(1, 1, RGB(255, 255, 255));
    EXPECT_EQ(compatible.GetPixel(1, 1), RGB(248, 252, 248));
    // EnsureDib gives the bitmap accessible bits and keeps its pixels; a second call on the result
    // must succeed as well.
    ASSERT_EQ(compatible.EnsureDib(), S_OK);
    ASSERT_NE(compatible.Bits(), nullptr);
    EXPECT_EQ(compatible.GetPixel(1, 1), RGB(248, 252, 248));
    EXPECT_EQ(compatible.EnsureDib(), S_OK);
}

TEST_F(QorBitmapTest, DisplayDepthDecidesTheDefaultDib)
{
    // The depth is read once per process, so each display runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The setting names the display's depth and the number is the DIB depth expected for it: a
    // 32-bit display still gets 24-bit DIBs.
    struct Case {
        const char* depth;
        int expected;
    } cases[] = {{"16", 16}, {"32", 24}, {"24", 24}};
    for (const Case& k : cases) {
        // The depth must be set before the first bitmap asks for it. A failed expectation inside
        // the child would not reach the parent, so the checks are folded into the exit code.
        EXPECT_EXIT(
            {
                plat::SetDeviceSetting("depth", k.depth);
                CQorBitmap b;
                bool ok = b.CreateSized(nullptr, 2, 2, FALSE, TRUE, FALSE, -1) == S_OK && b.Depth() == k.expected &&
                          QorDisplayDepth() == atoi(k.depth);
                _exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << k.depth;
    }
}

TEST_F(QorBitmapTest, AlphaPlane)
{
    CQorBitmap b;
    ASSERT_EQ(b.CreateSized(nullptr, 4, 3, FALSE, TRUE, FALSE, 16), S_OK);
    // Without a plane every pixel counts as opaque, and writing alpha is refused instead of
    // creating one.
    EXPECT_EQ(b.GetAlpha(1, 1), 255);
    EXPECT_EQ(b.SetAlpha(1, 1, 7), E_INVALIDARG);
    EXPECT_EQ(b.FillAlpha(TRUE), E_INVALIDARG);
    ASSERT_EQ(b.CreateAlpha(FALSE), S_OK);
    ASSERT_EQ(b.SetAlpha(1, 0, 7), S_OK);
    // Row 0 of three is the last in memory, so (1, 0) is byte 2 * 4 + 1 = 9.
    EXPECT_EQ(b.Alpha()[2 * 4 + 1], 7);  // bottom-up rows of width bytes
    // Unlike SetPixel, which ignores a point outside, SetAlpha reports it; reading outside gives
    // opaque.
    EXPECT_EQ(b.SetAlpha(4, 0, 7), E_INVALIDARG);
    EXPECT_EQ(b.GetAlpha(-1, 0), 255);
    // TRUE clears the plane to 0 and FALSE fills it with 255, here and in FillAlpha.
    ASSERT_EQ(b.CreateAlpha(TRUE), S_OK);  // an existing plane is reset too
    for (int i = 0; i < 12; ++i) EXPECT_EQ(b.Alpha()[i], 0);
    ASSERT_EQ(b.FillAlpha(FALSE), S_OK);
    EXPECT_EQ(b.GetAlpha(3, 2), 255);
    CQorBitmap empty;
    EXPECT_EQ(empty.CreateAlpha(FALSE), E_INVALIDARG);
}

TEST_F(QorBitmapTest, FillAlphaRectStaysInsideThePlane)
{
    CQorBitmap b;
    ASSERT_EQ(b.CreateSized(nullptr, 6, 4, FALSE, TRUE, FALSE, 24), S_OK);
    // The right edge is cut at the width; the plane is made opaque first.
    ASSERT_EQ(b.FillAlphaRect(RECT{4, 1, 50, 3}, 9), S_OK);
    // Right and bottom are exclusive, so only columns 4 and 5 of rows 1 and 2 hold 9.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(b.GetAlpha(x, y), (x >= 4 && y >= 1 && y < 3) ? 9 : 255) << x << "," << y;
    // Rectangles reaching above, left of or below the image are refused untouched.
    RECT bad[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, 2, 5}};
    // Pixel (0, 0) lies in all three rectangles, so a partial fill before the refusal would show
    // there.
    for (const RECT& r : bad) EXPECT_EQ(b.FillAlphaRect(r, 1), E_INVALIDARG);
    EXPECT_EQ(b.GetAlpha(0, 0), 255);
}

TEST_F(QorBitmapTest, AlphaFromMaskTakesTheGreenChannel)
{
    CQorBitmap b, mask, small;
    ASSERT_EQ(b.CreateSized(nullptr, 2, 1, FALSE, TRUE, FALSE, 24), S_OK);
    ASSERT_EQ(mask.CreateSized(nullptr, 2, 1, FALSE, TRUE, FALSE, 16), S_OK);
    ASSERT_EQ(small.CreateSized(nullptr, 1, 1, FALSE, TRUE, FALSE, 16), S_OK);
    // Green 130 is stored as 32 and read back as 32 * 4 = 128. The second pixel's green of 3
    // becomes 0, and its full red and blue must not count.
    mask.SetPixel(0, 0, RGB(0, 130, 0));
    mask.SetPixel(1, 0, RGB(255, 3, 255));
    ASSERT_EQ(b.SetAlphaFromMask(mask), S_OK);
    EXPECT_EQ(b.GetAlpha(0, 0), 128);  // 16-bit green moves in steps of 4
    EXPECT_EQ(b.GetAlpha(1, 0), 0);
    EXPECT_EQ(b.SetAlphaFromMask(small), E_INVALIDARG);
}

TEST_F(QorBitmapTest, ConvertDepthKeepsPixelsAndAlpha)
{
    CQorBitmap b;
    ASSERT_EQ(b.CreateSized(nullptr, 3, 2, FALSE, TRUE, FALSE, 16), S_OK);
    // These values fit 5-6-5 exactly, so the comparison after conversion needs no tolerance.
    b.SetPixel(2, 1, RGB(248, 124, 8));
    ASSERT_EQ(b.CreateAlpha(FALSE), S_OK);
    b.SetAlpha(2, 1, 77);
    ASSERT_EQ(b.ConvertDepth(24), S_OK);
    EXPECT_EQ(b.Depth(), 24);
    EXPECT_EQ(b.Stride(), 12);
    EXPECT_EQ(b.GetPixel(2, 1), RGB(248, 124, 8));
    EXPECT_EQ(b.GetAlpha(2, 1), 77);
    EXPECT_EQ(b.GetAlpha(0, 0), 255);
    // Converting to the present depth succeeds, while a depth of 8 or an empty bitmap is refused.
    EXPECT_EQ(b.ConvertDepth(24), S_OK);
    EXPECT_EQ(b.ConvertDepth(8), E_INVALIDARG);
    CQorBitmap empty;
    EXPECT_EQ(empty.ConvertDepth(16), E_INVALIDARG);
}

TEST_F(QorBitmapTest, MoveToAndDestroyReleaseEverything)
{
    CQorBitmap a, b;
    ASSERT_EQ(a.CreateSized(nullptr, 2, 2, FALSE, TRUE, FALSE, 24), S_OK);
    a.CreateAlpha(FALSE);
    // An object owned by a slot is selected back out and deleted with the bitmap.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    a.m_slots[0].owned = brush;
    // The slot remembers the object the brush replaced. GDI does not delete a brush while it is
    // selected into a DC, so Destroy needs the old one to put back.
    a.m_slots[0].replaced = SelectObject(a.GetDC(), brush);
    // Kept to show that MoveTo hands over the same DC and bits instead of copying them.
    HDC dc = a.GetDC();
    BYTE* bits = a.Bits();
    ASSERT_EQ(a.MoveTo(b), S_OK);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Bits(), nullptr);
    EXPECT_EQ(a.Alpha(), nullptr);
    EXPECT_EQ(b.GetDC(), dc);
    EXPECT_EQ(b.Bits(), bits);
    EXPECT_NE(b.Alpha(), nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    b.Destroy();
    // GetObjectType returns 0 for a handle that is no longer valid, which shows that the brush and
    // the DC were deleted.
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Width(), 0);
    // An emptied object can be created again.
    EXPECT_EQ(b.CreateSized(nullptr, 1, 1, FALSE, TRUE, FALSE, 16), S_OK);
}

}  // namespace
