/*
 * Checks a numeric argument against a range, and writes a PNG beside its target before renaming it
 * into place, so a failed write leaves an existing target as it was.
 */
#include "tool_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tools {

bool ParseInt(const std::string& text, int lo, int hi, int* out)
{
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test: strtol would return 0 with end already at the terminator,
    // which passes for a number when the range includes 0.
    if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

bool WritePngFile(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                  std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::string temp = path + ".tmp";
    // Stride 0 means tightly packed rows.
    if (!png_image_write_to_file(&image, temp.c_str(), 0, pixels, 0, nullptr)) {
        *error = path + ": " + image.message;
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tools
