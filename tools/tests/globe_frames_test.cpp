// The rendered globe frames, with the lookup screen's marker drawn where the table and the
// projection rule put New Jersey, Moscow and Wellington.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "globe_render.h"
#include "globe_rule.h"
#include "golden.h"

namespace {

// The frame as the lookup screen shows it: composed over the screen's dark panel colour,
// with the marker (a yellow rounded square with a black outline, 3 pixels around the point on
// a low-resolution screen) at (x %, y %) of the side.
std::vector<uint8_t> Compose(const globe::Image& frame, int mx, int my)
{
    const uint8_t panel[3] = {0x34, 0x34, 0x34};
    std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.At(x, y);
            uint8_t* o = &rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
            // Blends by straight alpha, with 127 added to round to nearest: a channel of 200 at
            // alpha 128 over 52 gives (25600 + 6604 + 127) / 255 = 126.
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<uint8_t>((p[c] * p[3] + panel[c] * (255 - p[3]) + 127) / 255);
        }
    }
    // PlaceOnGlobe keeps both values within 1 to 99, so a zero can stand for "no marker".
    if (mx > 0 && my > 0) {
        int cx = mx * frame.width / 100, cy = my * frame.height / 100;
        for (int y = cy - 3; y <= cy + 3; ++y) {
            for (int x = cx - 3; x <= cx + 3; ++x) {
                if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
                // Leaving out the four corners of the 7 x 7 square is what rounds it; the rest of
                // its border is the black outline.
                bool corner = (x == cx - 3 || x == cx + 3) && (y == cy - 3 || y == cy + 3);
                if (corner) continue;
                bool edge = x == cx - 3 || x == cx + 3 || y == cy - 3 || y == cy + 3;
                uint8_t* o = &rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
                o[0] = edge ? 0 : 255;
                o[1] = edge ? 0 : 255;
                o[2] = 0;
            }
        }
    }
    return rgb;
}

// Loads the Earth map once for the whole suite. The tests share it through map_ and only read it,
// so their order does not matter.
class GlobeFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        map_ = new globe::Image;
        ASSERT_TRUE(globe::ReadJpeg(DORVANE_EARTH_MAP, map_, &error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete map_;
        map_ = nullptr;
    }
    // Blue must beat red by more than 20 and green by at least 1: (30, 60, 90) counts as water,
    // (40, 50, 58) does not. Alpha is not looked at.
    static bool IsWater(const uint8_t* p) { return p[2] > p[0] + 20 && p[2] > p[1]; }
    static globe::Image* map_;
};
globe::Image* GlobeFrames::map_ = nullptr;

TEST_F(GlobeFrames, FourFramesWithMarkers)
{
    struct Case {
        const char* golden;
        int frame, x, y;
    };
    // Works out to frame 5, 50 %, 8 %: the longitude is 5.13 steps past the first centre, and 50 -
    // 50 sin(55.76) is 8.67 before rounding down.
    globe::Place moscow = globe::PlaceOnGlobe(55.7558, 37.6173);
    globe::Place wellington = globe::PlaceOnGlobe(-41.2866, 174.7756);
    const Case cases[] = {
        // The table's New Jersey line (area code 201): frame 26, 53 %, 17 %.
        {"tools/tests/golden/globe_new_jersey.png", 26, 53, 17},
        {"tools/tests/golden/globe_moscow.png", moscow.frame, moscow.x, moscow.y},
        {"tools/tests/golden/globe_wellington.png", wellington.frame, wellington.x, wellington.y},
        // The table's New Zealand line (country code 64): frame 18, 45 %, 81 %.
        {"tools/tests/golden/globe_new_zealand_line.png", 18, 45, 81},
    };
    // At side 100 a marker's percentages are also its pixel coordinates.
    for (const Case& c : cases) {
        globe::Image frame = globe::RenderFrame(*map_, c.frame, 100);
        EXPECT_TRUE(plat::testing::MatchesGoldenRgb(100, 100, Compose(frame, c.x, c.y), c.golden));
    }
}

TEST_F(GlobeFrames, DiscFillsTheSquareAndIsTransparentOutside)
{
    globe::Image frame = globe::RenderFrame(*map_, 0, 100);
    // A corner pixel's centre is about 70 pixels from the middle, well beyond the disc's radius of
    // 50.
    EXPECT_EQ(frame.At(0, 0)[3], 0);
    EXPECT_EQ(frame.At(99, 99)[3], 0);
    EXPECT_EQ(frame.At(50, 50)[3], 255);
    // The disc reaches the middle of every side.
    EXPECT_GT(frame.At(50, 0)[3], 0);
    EXPECT_GT(frame.At(0, 50)[3], 0);
    EXPECT_GT(frame.At(99, 50)[3], 0);
    EXPECT_GT(frame.At(50, 99)[3], 0);
    // Edge pixels are blended, not cut.
    bool partial = false;
    // Row 10 lies 39.5 pixels above the middle, where the disc's edge falls near x = 19.35 and
    // 80.65, so some pixel there must be partly covered.
    for (int x = 0; x < 100; ++x) partial |= frame.At(x, 10)[3] > 0 && frame.At(x, 10)[3] < 255;
    EXPECT_TRUE(partial);
}

TEST_F(GlobeFrames, MarkersOfInlandPlacesSitOnLand)
{
    struct Case {
        const char* name;
        int frame, x, y;
    } cases[] = {
        {"New Jersey", 26, 53, 17},
        {"Moscow", globe::PlaceOnGlobe(55.7558, 37.6173).frame, globe::PlaceOnGlobe(55.7558, 37.6173).x,
         globe::PlaceOnGlobe(55.7558, 37.6173).y},
        {"Kansas", globe::PlaceOnGlobe(38.5, -98.0).frame, globe::PlaceOnGlobe(38.5, -98.0).x,
         globe::PlaceOnGlobe(38.5, -98.0).y},
    };
    // Kansas exercises the wrap to a positive frame: -98 degrees first gives -7, which becomes 24.
    for (const Case& c : cases) {
        globe::Image frame = globe::RenderFrame(*map_, c.frame, 100);
        const uint8_t* p = frame.At(c.x, c.y);
        EXPECT_FALSE(IsWater(p)) << c.name << " marker is on water: " << int(p[0]) << "," << int(p[1]) << ","
                                 << int(p[2]);
    }
    // And a place in the open ocean is water.
    globe::Place pacific = globe::PlaceOnGlobe(0.0, -140.0);
    // This is frame 21, pixel (48, 50). Without a spot that must be water, an IsWater that always
    // said no would pass the land checks.
    globe::Image frame = globe::RenderFrame(*map_, pacific.frame, 100);
    EXPECT_TRUE(IsWater(frame.At(pacific.x, pacific.y)));
}

TEST_F(GlobeFrames, StripHoldsTheFramesSideBySide)
{
    globe::Image strip = globe::RenderStrip(*map_, 20);
    ASSERT_EQ(strip.width, 20 * globe::kFrames);
    ASSERT_EQ(strip.height, 20);
    // Frame 7 should fill columns 140 to 159. The bytes must be equal, so the strip may not render
    // a frame any differently from RenderFrame.
    globe::Image f7 = globe::RenderFrame(*map_, 7, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(strip.At(7 * 20 + x, y)[c], f7.At(x, y)[c]);
}

// Uses no fixture, so it does not depend on the Earth map being readable.
TEST(GlobeFiles, UnreadableMapFailsWithAMessage)
{
    std::string error;
    globe::Image image;
    EXPECT_FALSE(globe::ReadJpeg("/nonexistent/earth.jpg", &image, &error));
    EXPECT_NE(error.find("/nonexistent/earth.jpg"), std::string::npos);
    // A writable array, because mkstemp replaces the X characters in place and the resulting name
    // is used below.
    char path[] = "/tmp/globe_bad_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "not a jpeg", 10), 10);
    close(fd);
    // Otherwise the message from the first failure would satisfy the check after the second.
    error.clear();
    EXPECT_FALSE(globe::ReadJpeg(path, &image, &error));
    EXPECT_FALSE(error.empty());
    unlink(path);
}

}  // namespace
