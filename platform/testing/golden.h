// Golden images: a test's pixels compared exactly with a PNG committed beside the test.
//
//   EXPECT_TRUE(plat::testing::MatchesGolden(dc, "framework/tests/golden/text_bold.png"));
//
// The path is relative to the source tree ($DORVANE_SOURCE_DIR, else the tree this harness was
// built from). On a mismatch the actual image and a difference image (changed pixels red over a
// dimmed copy of the golden) are written under golden-out/ of the build tree ($DORVANE_BUILD_DIR,
// else the build folder holding the test program) with the golden's path, and the failure names
// both. With
// DORVANE_UPDATE_GOLDEN=1 the golden is (re)written from the actual pixels and the check passes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "plat/surface.h"

namespace plat::testing {

// A memory DC with a DIB section selected: 16 (RGB565 bit fields), 24 or 32 bits, stored
// bottom-up unless `top_down` is set.
struct TestDib {
    TestDib(int width, int height, int bpp = 16, bool top_down = false);
    ~TestDib();
    TestDib(const TestDib&) = delete;
    TestDib& operator=(const TestDib&) = delete;

    uint8_t* row(int y) const { return bits + (size_t)(top_down ? y : height - 1 - y) * stride; }  // image row y
    uint16_t word(int x, int y) const;                                                             // a 16-bit pixel
    void Fill(COLORREF c);
    void Fill(COLORREF c, RECT r);

    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    int width, height, bpp, stride;
    bool top_down;
};

// The pixels a DC draws into (its bitmap or surface), or the part `area` of them (DC coordinates).
::testing::AssertionResult MatchesGolden(HDC dc, const std::string& golden, const RECT* area = nullptr);
::testing::AssertionResult MatchesGolden(const Surface& pixels, const std::string& golden);
// 8-bit RGB bytes, top row first.
::testing::AssertionResult MatchesGoldenRgb(int width, int height, const std::vector<uint8_t>& rgb,
                                            const std::string& golden);

}  // namespace plat::testing
