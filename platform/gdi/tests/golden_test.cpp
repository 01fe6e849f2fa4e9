// The golden-image harness: exact match, mismatch reports with actual and difference images,
// regeneration on request.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "golden.h"
#include "plat/surface.h"
#include "temp_device.h"

namespace {

namespace fs = std::filesystem;

// Checks the golden comparison on a 4x3 16-bit surface, with its files in a temporary device's
// directory. Environment variables steer it: with the update variable set, a comparison writes the
// golden and succeeds; without it, the surface is compared with the stored file. The tests
// therefore record first, unset the variable, then change the pixels, the size or the file. The
// fixture saves the caller's setting and restores it, since the environment is shared by the whole
// process.
class GoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied before unsetenv, which may invalidate the pointer from getenv.
        if (const char* v = std::getenv("DORVANE_UPDATE_GOLDEN")) saved_ = v;
        unsetenv("DORVANE_UPDATE_GOLDEN");
        setenv("DORVANE_BUILD_DIR", device.dir().c_str(), 1);
        golden_ = device.dir() + "/golden/sample.png";
    }
    void TearDown() override
    {
        if (!saved_.empty()) setenv("DORVANE_UPDATE_GOLDEN", saved_.c_str(), 1);
        unsetenv("DORVANE_BUILD_DIR");
    }
    plat::testing::TempDevice device;
    std::string saved_;
    std::string golden_;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4 * 3 * 2, 0);
    // The surface points into pixels, so pixels must be declared first and not be resized; edits
    // to it show at once.
    plat::Surface surface{pixels.data(), 4, 3, 8, 16};
};

TEST_F(GoldenTest, UpdateThenMatchThenReportADifference)
{
    EXPECT_FALSE(plat::testing::MatchesGolden(surface, golden_));  // no golden yet
    setenv("DORVANE_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE(plat::testing::MatchesGolden(surface, golden_));
    unsetenv("DORVANE_UPDATE_GOLDEN");
    ASSERT_TRUE(fs::exists(golden_));
    EXPECT_TRUE(plat::testing::MatchesGolden(surface, golden_));

    // Row 1 at stride 8 plus two 2-byte columns is byte 12, the low byte of the word.
    pixels[1 * 8 + 2 * 2] = 0x1F;  // pixel (2, 1) turns blue
    auto result = plat::testing::MatchesGolden(surface, golden_);
    EXPECT_FALSE(result);
    std::string message = result.message();
    EXPECT_NE(message.find("1 pixels differ, the first at (2, 1)"), std::string::npos) << message;
    // relative_path drops the leading slash; joining an absolute path would discard the directory
    // before it.
    fs::path out = fs::path(device.dir()) / "golden-out" / fs::path(golden_).relative_path().parent_path();
    std::string actual = (out / "sample.actual.png").string(), diff = (out / "sample.diff.png").string();
    EXPECT_NE(message.find(actual), std::string::npos) << message;
    int w, h;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(plat::ReadPngRgb(actual, &w, &h, &rgb));
    // Full blue in five bits is 31, and 31 << 3 is 248.
    EXPECT_EQ(rgb[(1 * 4 + 2) * 3 + 2], 248);
    ASSERT_TRUE(plat::ReadPngRgb(diff, &w, &h, &rgb));
    EXPECT_EQ(rgb[(1 * 4 + 2) * 3 + 0], 255);  // changed pixels are red
    EXPECT_EQ(rgb[0], 0);
}

TEST_F(GoldenTest, SizeMismatchAndUnreadableGolden)
{
    setenv("DORVANE_UPDATE_GOLDEN", "1", 1);
    ASSERT_TRUE(plat::testing::MatchesGolden(surface, golden_));
    unsetenv("DORVANE_UPDATE_GOLDEN");
    // The copy shares the pixels and keeps the stride of 8.
    plat::Surface smaller = surface;
    smaller.width = 3;
    auto result = plat::testing::MatchesGolden(smaller, golden_);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("differs from the golden's 4x3"), std::string::npos);
    FILE* f = fopen(golden_.c_str(), "wb");
    fputs("not a png", f);
    fclose(f);
    EXPECT_FALSE(plat::testing::MatchesGolden(surface, golden_));
}

TEST_F(GoldenTest, DCAreaAndBitmapPixels)
{
    // With the origin at (1, 1) the area covers surface pixels (1, 1) to (2, 2).
    HDC dc = plat::CreateSurfaceDC(surface, POINT{1, 1}, {});
    RECT area{0, 0, 2, 2};
    setenv("DORVANE_UPDATE_GOLDEN", "1", 1);
    ASSERT_TRUE(plat::testing::MatchesGolden(dc, golden_, &area));
    unsetenv("DORVANE_UPDATE_GOLDEN");
    int w, h;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(plat::ReadPngRgb(golden_, &w, &h, &rgb));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    RECT outside{0, 0, 9, 9};
    EXPECT_FALSE(plat::testing::MatchesGolden(dc, golden_, &outside));
    DeleteDC(dc);
    HDC empty = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(plat::testing::MatchesGolden(empty, golden_));
    DeleteDC(empty);
}

}  // namespace
