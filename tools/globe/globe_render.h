// Renders the frames of the turning globe from an equirectangular Earth map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace globe {

// 8-bit RGB or RGBA pixels, rows top-down.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;

    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
};

// Reads a JPEG (the Earth map) as RGB; false with a message on failure.
bool ReadJpeg(const std::string& path, Image* out, std::string* error);
// Reads a PNG as RGBA; false with a message on failure.
bool ReadPng(const std::string& path, Image* out, std::string* error);
// Writes an RGB or RGBA image as PNG; false with a message on failure.
bool WritePng(const std::string& path, const Image& image, std::string* error);

// One frame, side x side RGBA: the lit disc fills the square, transparent outside it, with
// anti-aliased edges.
Image RenderFrame(const Image& map, int frame, int side);

// All frames side by side: (kFrames * side) x side RGBA.
Image RenderStrip(const Image& map, int side);

}  // namespace globe
