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

// The pixels a DC draws into (its bitmap or surface), or the part `area` of them (DC coordinates).
::testing::AssertionResult MatchesGolden(HDC dc, const std::string& golden, const RECT* area = nullptr);
::testing::AssertionResult MatchesGolden(const Surface& pixels, const std::string& golden);
// 8-bit RGB bytes, top row first.
::testing::AssertionResult MatchesGoldenRgb(int width, int height, const std::vector<uint8_t>& rgb,
                                            const std::string& golden);

}  // namespace plat::testing
