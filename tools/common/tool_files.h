// What the build tools share: whole-number arguments in a range, and PNG files written through a
// temporary file and a rename.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// The text as a whole number from lo to hi; false for anything else.
bool ParseInt(const std::string& text, int lo, int hi, int* out);
// 8-bit RGB (channels 3) or RGBA (4) pixels, rows top-down; false with a message on failure, and
// no partial file left behind.
bool WritePngFile(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                  std::string* error);

}  // namespace tools
