// Encoders for test pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging_test {

// PNG of straight RGBA pixels (top row first) written as colour type `format`:
// "rgba", "rgb", "gray", "graya".
std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& rgba, const char* format = "rgba");
// PNG with a palette; `trns` gives the alpha of the first entries (may be empty).
std::vector<uint8_t> EncodePalettePng(int w, int h, const std::vector<uint8_t>& indices,
                                      const std::vector<uint8_t>& rgb_palette, const std::vector<uint8_t>& trns);
// JPEG of RGB pixels, baseline or progressive, without EXIF data.
std::vector<uint8_t> EncodeJpeg(int w, int h, const std::vector<uint8_t>& rgb, int quality = 90,
                                bool progressive = false);

}  // namespace imaging_test
