/*
 * Encodes raw pixel arrays as PNG or JPEG files held in memory. EncodePng repacks RGBA into the
 * wanted channels and hands the whole picture to libpng's simplified API. EncodePalettePng writes
 * row by row through libpng's full API, which delivers its output to the vector by way of
 * WriteToVector. EncodeJpeg feeds scanlines to libjpeg. The calls share no state, and rows are
 * packed without padding, so each buffer must hold w * h whole pixels.
 */
#include "test_pictures.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <png.h>
#include <jpeglib.h>

namespace imaging_test {

namespace {

void WriteToVector(png_structp png, png_bytep data, png_size_t n)
{
    // The io pointer is the output vector that EncodePalettePng gives to png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Nothing is buffered outside the vector, so there is nothing to flush.
void Flush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& rgba, const char* format)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    std::vector<uint8_t> pixels;
    int channels;
    if (std::strcmp(format, "rgb") == 0) {
        img.format = PNG_FORMAT_RGB;
        channels = 3;
    } else if (std::strcmp(format, "gray") == 0) {
        img.format = PNG_FORMAT_GRAY;
        channels = 1;
    } else if (std::strcmp(format, "graya") == 0) {
        img.format = PNG_FORMAT_GA;
        channels = 2;
    } else {
        // Any name other than the three above, "rgba" included, is written as RGBA.
        img.format = PNG_FORMAT_RGBA;
        channels = 4;
    }
    // Gray takes the red byte alone, with no luminance mix: the pixel 10, 20, 30, 255 gives 10 for
    // "gray" and 10, 255 for "graya". Leftover bytes that do not fill a pixel are ignored.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        switch (channels) {
        case 1: pixels.push_back(rgba[i]); break;
        case 2:
            pixels.push_back(rgba[i]);
            pixels.push_back(rgba[i + 3]);
            break;
        case 3: pixels.insert(pixels.end(), rgba.begin() + i, rgba.begin() + i + 3); break;
        default: pixels.insert(pixels.end(), rgba.begin() + i, rgba.begin() + i + 4); break;
        }
    }
    png_alloc_size_t size = 0;
    // The first pass only measures the encoded size, so that the second can write into a buffer of
    // that length.
    if (!png_image_write_get_memory_size(img, size, 0, pixels.data(), w * channels, nullptr))
        throw std::runtime_error("png size");
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), w * channels, nullptr))
        throw std::runtime_error("png write");
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodePalettePng(int w, int h, const std::vector<uint8_t>& indices,
                                      const std::vector<uint8_t>& rgb_palette, const std::vector<uint8_t>& trns)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the jump point has to be set before the first
    // call that writes.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png palette write");
    png_set_write_fn(png, &out, WriteToVector, Flush);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    for (size_t i = 0; i + 2 < rgb_palette.size(); i += 3)
        pal.push_back(png_color{rgb_palette[i], rgb_palette[i + 1], rgb_palette[i + 2]});
    png_set_PLTE(png, info, pal.data(), int(pal.size()));
    // tRNS belongs after the palette it refers to. Entries beyond its length are opaque: two bytes
    // for a palette of four leave entries 2 and 3 opaque.
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, indices.data() + size_t(y) * w);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeJpeg(int w, int h, const std::vector<uint8_t>& rgb, int quality, bool progressive)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates one itself, and the caller has to free it.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; quality and progression
    // then change the defaults and must follow them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // The pointer and size are final only after jpeg_finish_compress, so the bytes are copied here
    // and the library's buffer is freed afterwards.
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

}  // namespace imaging_test
