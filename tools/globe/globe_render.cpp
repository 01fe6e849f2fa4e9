/*
 * Draws a lit, turning globe from a flat world map and lays its frames side by side in one strip.
 * A map is loaded into an Image as RGB from JPEG or RGBA from PNG. RenderStrip calls RenderFrame
 * for each frame, and that casts a grid of sub-samples per pixel onto a unit sphere and looks up
 * each hit through SampleMap. Loaders and writer return false with a message in error, while the
 * render functions report nothing and expect a filled map.
 */
#include "globe_render.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "globe_rule.h"
#include "tool_files.h"

namespace globe {

namespace {

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The library sees only mgr, which must stay the first member so that OnJpegError can cast its
// pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would exit the process. It must not return, so it
// saves the message and jumps back into ReadJpeg.
void OnJpegError(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Bilinear sample of the map at longitude lon, latitude lat (radians); out gets RGB in 0..255.
void SampleMap(const Image& map, double lon, double lat, double out[3])
{
    double fx = (lon / (2 * kPi) + 0.5) * map.width - 0.5;
    double fy = (0.5 - lat / kPi) * map.height - 0.5;
    // Longitude wraps but latitude clamps. On a map 360 wide, longitude -pi gives fx -0.5, which
    // becomes 359.5 and blends columns 359 and 0 equally, hiding the seam.
    fx = std::fmod(fx, static_cast<double>(map.width));
    if (fx < 0) fx += map.width;
    fy = std::clamp(fy, 0.0, map.height - 1.0);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    int x1 = (x0 + 1) % map.width, y1 = std::min(y0 + 1, map.height - 1);
    double ax = fx - x0, ay = fy - y0;
    const uint8_t* p00 = map.At(x0, y0);
    const uint8_t* p10 = map.At(x1, y0);
    const uint8_t* p01 = map.At(x0, y1);
    const uint8_t* p11 = map.At(x1, y1);
    for (int c = 0; c < 3; ++c) {
        double top = p00[c] + (p10[c] - p00[c]) * ax;
        double bottom = p01[c] + (p11[c] - p01[c]) * ax;
        out[c] = top + (bottom - top) * ay;
    }
}

}  // namespace

bool ReadJpeg(const std::string& path, Image* out, std::string* error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    // Errors raised by the calls below land here a second time with a nonzero value. The jump ends
    // in this function, so file is still closed on return.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        *error = path + ": " + err.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // Has to sit between reading the header, which sets a default colour space, and starting
    // decompression, which fixes the output size and format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->channels = 3;
    out->pixels.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its row of the image, with no copy in between.
        JSAMPROW row = out->At(0, static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool ReadPng(const std::string& path, Image* out, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return false;
    }
    // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
    // which depends on it.
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->channels = 4;
    out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const Image& img, std::string* error)
{
    return tools::WritePngFile(path, img.width, img.height, img.channels, img.pixels.data(), error);
}

// Views the sphere straight on from above the equator, without perspective. Pixels outside the
// disc stay fully transparent.
Image RenderFrame(const Image& map, int frame, int side)
{
    constexpr int kSub = 4;  // sub-samples per pixel along each axis
    Image out;
    out.width = side;
    out.height = side;
    out.channels = 4;
    out.pixels.assign(static_cast<size_t>(side) * side * 4, 0);
    const double centre = Radians(FrameLongitude(frame));
    // Light from the upper left, in front of the globe.
    const double lx = -0.45, ly = 0.5, lz = 0.74;
    const double ln = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double air[3] = {120.0, 170.0, 255.0};

    for (int py = 0; py < side; ++py) {
        for (int px = 0; px < side; ++px) {
            double sum[3] = {0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    // Sub-sample centres map to -1..1 across the frame, with v pointing up
                    // although rows run down.
                    double u = ((px + (sx + 0.5) / kSub) / side) * 2.0 - 1.0;
                    double v = 1.0 - ((py + (sy + 0.5) / kSub) / side) * 2.0;
                    double rr = u * u + v * v;
                    if (rr > 1.0) continue;
                    // Height of the sphere's surface towards the viewer: 1 at the middle of the
                    // disc, 0 at its edge.
                    double z = std::sqrt(1.0 - rr);
                    double lat = std::asin(v);
                    double lon = centre + std::atan2(u, z);
                    // Folds the longitude into -pi..pi: 1.5 pi becomes 4.5 pi, then 0.5 pi after
                    // fmod, then -0.5 pi.
                    lon = std::fmod(lon + 3 * kPi, 2 * kPi) - kPi;
                    double colour[3];
                    SampleMap(map, lon, lat, colour);
                    double diffuse = std::max(0.0, (u * lx + v * ly + z * lz) / ln);
                    double light = 0.42 + 0.76 * diffuse;
                    // Haze is 0 at the middle and rises to 0.55 at the edge, dimmer on the unlit
                    // side.
                    double rim = std::pow(1.0 - z, 2.5) * 0.55;
                    for (int c = 0; c < 3; ++c) {
                        double lit = colour[c] * light;
                        lit = lit * (1.0 - rim) + air[c] * rim * (0.35 + 0.65 * diffuse);
                        // Light can reach 1.18, so each sample is capped before averaging, which
                        // also keeps the later cast to a byte in range.
                        sum[c] += std::min(255.0, lit);
                    }
                    ++covered;
                }
            }
            if (!covered) continue;
            uint8_t* p = out.At(px, py);
            // Divides by the samples that hit, not by all 16, so edge pixels keep their full
            // colour and only alpha carries the coverage.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(sum[c] / covered));
            // Rounded to nearest: 8 hits of 16 give (2040 + 8) / 16 = 128, and 16 hits give 255.
            p[3] = static_cast<uint8_t>((covered * 255 + kSub * kSub / 2) / (kSub * kSub));
        }
    }
    return out;
}

Image RenderStrip(const Image& map, int side)
{
    Image strip;
    strip.width = side * kFrames;
    strip.height = side;
    strip.channels = 4;
    strip.pixels.assign(static_cast<size_t>(strip.width) * side * 4, 0);
    for (int f = 0; f < kFrames; ++f) {
        Image frame = RenderFrame(map, f, side);
        // Copied row by row because a strip row is kFrames times as long as a frame row. With side
        // 64, frame 2 starts at x 128.
        for (int y = 0; y < side; ++y)
            std::memcpy(strip.At(f * side, y), frame.At(0, y), static_cast<size_t>(side) * 4);
    }
    return strip;
}

}  // namespace globe
