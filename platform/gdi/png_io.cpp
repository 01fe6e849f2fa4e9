// PNG files of surfaces through libpng.
#include <fcntl.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "gdi_internal.h"

namespace plat {

// Turns surfaces into tightly packed 8-bit RGB and moves such buffers to and from PNG files.
// Writing a surface converts its pixels first, row by row from the top, and hands the buffer to
// the PNG writer; a surface without bits or area becomes an empty buffer, which the writer
// refuses. The writer builds a temporary file beside the target and renames it once complete, so a
// failed write leaves the target as it was. Failures return false, with a text if the caller
// passed a string for it.
std::vector<uint8_t> SurfaceToRgb(const Surface& s)
{
    std::vector<uint8_t> rgb;
    if (!s.bits || s.width <= 0 || s.height <= 0) return rgb;
    rgb.resize((size_t)s.width * s.height * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            COLORREF c = gdi::FromNative(gdi::ReadNative(s, x, y), s.bpp);
            *out++ = GetRValue(c);
            *out++ = GetGValue(c);
            *out++ = GetBValue(c);
        }
    return rgb;
}

namespace {

void SetMessage(std::string* error, const std::string& m)
{
    if (error) *error = m;
}

}  // namespace

bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string* error)
{
    // The exact size check keeps the row pointers below within rgb: a 4x3 image needs 36 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != (size_t)width * height * 3) {
        SetMessage(error, "no pixels to write");
        return false;
    }
    // A new file (never one a link or a leftover put under the name), renamed over the target.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(tmp.c_str(), kNew, 0666);
    // A file already under the temporary name is removed and creation tried once more; a second
    // failure takes the error path.
    if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0) fd = open(tmp.c_str(), kNew, 0666);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        SetMessage(error, "cannot write " + path + ": " + strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        unlink(tmp.c_str());
        SetMessage(error, "out of memory");
        return false;
    }
    // libpng reports errors by jumping back here, so this must be set before the first write call.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        unlink(tmp.c_str());
        SetMessage(error, "cannot write " + path);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + (size_t)y * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes the last buffered bytes and can fail on a full disk; the rename is then
    // skipped.
    if (fclose(f) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        SetMessage(error, "cannot write " + path + ": " + strerror(errno));
        return false;
    }
    return true;
}

bool WriteSurfacePng(const Surface& s, const std::string& path, std::string* error)
{
    return WriteRgbPng(path, s.width, s.height, SurfaceToRgb(s), error);
}

bool ReadPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb, std::string* error)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        SetMessage(error, "cannot read " + path + ": " + image.message);
        return false;
    }
    // The limit of 16384 a side caps the buffer at 805306368 bytes.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        SetMessage(error, path + ": unusable size");
        return false;
    }
    // PNG_IMAGE_SIZE depends on the format, so the format is set first.
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        SetMessage(error, "cannot decode " + path + ": " + image.message);
        png_image_free(&image);
        return false;
    }
    *width = (int)image.width;
    *height = (int)image.height;
    return true;
}

}  // namespace plat
