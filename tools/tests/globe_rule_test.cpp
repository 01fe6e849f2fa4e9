// The globe's projection rule: the renderer's copy (globe_rule.h) and the table generator's
// copy (zonegen.py) must give every place the same frame and marker, and the marker must land
// on the place in the rendered frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "globe_rule.h"

namespace {

std::string SourceDir()
{
    const char* dir = std::getenv("DORVANE_SOURCE_DIR");
    return dir ? dir : ".";
}

// Latitude and longitude seen at a marker position of a frame (the inverse projection).
void MarkerToPlace(int frame, int x, int y, double* lat, double* lon)
{
    double u = 2.0 * (x + 0.5) / 100.0 - 1.0;
    double v = 1.0 - 2.0 * (y + 0.5) / 100.0;
    *lat = std::asin(v) * 180.0 / globe::kPi;
    double z = std::sqrt(std::max(0.0, 1.0 - u * u - v * v));
    *lon = globe::FrameLongitude(frame) + std::atan2(u, z) * 180.0 / globe::kPi;
    *lon = std::fmod(*lon + 540.0, 360.0) - 180.0;
}

double DegreesApart(double lat1, double lon1, double lat2, double lon2)
{
    double p1 = globe::Radians(lat1), p2 = globe::Radians(lat2);
    double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(globe::Radians(lon2 - lon1));
    return std::acos(std::min(1.0, std::max(-1.0, c))) * 180.0 / globe::kPi;
}

TEST(GlobeRule, GeneratorAndRendererAgreeOnEveryPlaceOfAGrid)
{
    std::string command = "python3 '" + SourceDir() + "/tools/zonegen.py' --rule-grid";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    char line[256];
    int compared = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        double lat, lon;
        int frame, x, y;
        ASSERT_TRUE(in >> lat >> lon >> frame >> x >> y) << "unreadable line: " << line;
        globe::Place p = globe::PlaceOnGlobe(lat, lon);
        ASSERT_EQ(p.frame, frame) << "at " << lat << ", " << lon;
        ASSERT_EQ(p.x, x) << "at " << lat << ", " << lon;
        ASSERT_EQ(p.y, y) << "at " << lat << ", " << lon;
        ++compared;
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    EXPECT_GT(compared, 1000);  // the grid covers the whole Earth
}

TEST(GlobeRule, NewJerseyLandsUnderItsFrameAndMarker)
{
    // Centre of New Jersey as the generator reads it (@countrystatecity/countries).
    globe::Place p = globe::PlaceOnGlobe(40.0757384, -74.4041622);
    EXPECT_EQ(p.frame, 26);
    EXPECT_EQ(p.x, 53);
    EXPECT_EQ(p.y, 17);
}

TEST(GlobeRule, MarkersLandOnTheirPlaces)
{
    struct Case {
        const char* name;
        double lat, lon;
    } cases[] = {
        {"Moscow", 55.7558, 37.6173},     {"Wellington", -41.2866, 174.7756}, {"Trenton", 40.2206, -74.7597},
        {"Nassau", 25.0443, -77.3504},    {"Reykjavik", 64.1466, -21.9426},   {"Anchorage", 61.2181, -149.9003},
        {"Cape Town", -33.9249, 18.4241}, {"Tokyo", 35.6762, 139.6503},       {"Honolulu", 21.3069, -157.8583},
        {"Quito", -0.1807, -78.4678},     {"Suva", -18.1416, 178.4419},       {"Apia", -13.8507, -171.7514},
    };
    for (const Case& c : cases) {
        globe::Place p = globe::PlaceOnGlobe(c.lat, c.lon);
        ASSERT_GE(p.frame, 0);
        ASSERT_LT(p.frame, globe::kFrames);
        // The place is near the middle of its frame, never at the edge of the disc.
        EXPECT_LE(std::abs(std::remainder(c.lon - globe::FrameLongitude(p.frame), 360.0)),
                  180.0 / globe::kFrames + 1e-9)
            << c.name;
        double lat, lon;
        MarkerToPlace(p.frame, p.x, p.y, &lat, &lon);
        // One percent of the side is at most about 1.2 degrees near the middle of the disc.
        EXPECT_LT(DegreesApart(lat, lon, c.lat, c.lon), 2.0) << c.name << " shows at " << lat << ", " << lon;
    }
}

TEST(GlobeRule, FramesTurnEastwardAndCloseTheRound)
{
    for (int f = 0; f < globe::kFrames; ++f) {
        double step = std::remainder(globe::FrameLongitude((f + 1) % globe::kFrames) - globe::FrameLongitude(f), 360.0);
        EXPECT_NEAR(step, 360.0 / globe::kFrames, 1e-9) << "frame " << f;
    }
}

}  // namespace
