// Where a place shows on the turning globe. The same rule is written in tools/zonegen.py,
// which fills the table's frame and marker columns; tools/tests/globe_rule_test.cpp checks
// that the two agree.
//
// The globe is 31 frames of an orthographic view of the Earth from above the equator; frame
// f is centred on longitude kFirstLongitude + f * 360 / 31, so the globe turns eastward frame
// by frame, and the disc fills the square frame. A place is shown on the frame whose centre
// longitude is nearest to it; its marker is at x = floor(50 + 50 cos(lat) sin(lon - centre))
// and y = floor(50 - 50 sin(lat)) percent of the side, kept within 1 to 99.
#pragma once

#include <cmath>

namespace globe {

constexpr int kFrames = 31;
constexpr double kFirstLongitude = -22.0;
constexpr double kPi = 3.14159265358979323846;

inline double Radians(double degrees) { return degrees * kPi / 180.0; }

// Centre longitude of a frame, in degrees within [-180, 180).
inline double FrameLongitude(int frame)
{
    double lon = kFirstLongitude + frame * 360.0 / kFrames;
    return std::fmod(lon + 540.0, 360.0) - 180.0;
}

struct Place {
    int frame;
    int x;  // percent of the side
    int y;
};

inline Place PlaceOnGlobe(double lat, double lon)
{
    const double step = 360.0 / kFrames;
    int frame = static_cast<int>(std::floor((lon - kFirstLongitude) / step + 0.5)) % kFrames;
    if (frame < 0) frame += kFrames;
    double d = std::fmod(lon - FrameLongitude(frame) + 540.0, 360.0) - 180.0;
    double phi = Radians(lat);
    int x = static_cast<int>(std::floor(50.0 + 50.0 * std::cos(phi) * std::sin(Radians(d))));
    int y = static_cast<int>(std::floor(50.0 - 50.0 * std::sin(phi)));
    auto clamp = [](int v) { return v < 1 ? 1 : (v > 99 ? 99 : v); };
    return Place{frame, clamp(x), clamp(y)};
}

}  // namespace globe
