/*
 * Turns a range of characters into one RGBA strip, using FreeType for the letter shapes and its
 * own code for the rims and the layout. The work runs in two passes: the first copies each
 * character's coverage out of FreeType, the second lays out the cells, paints the marker row and
 * composes each glyph into its own cell. The cells can only be placed once the advances are known,
 * which is why the coverage is held in between. Glyphs and cells share one index, so a character
 * that fails to load still takes its place as a blank cell. The finished strip is then handed to
 * the PNG writer.
 */
#include "imagefont_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tool_files.h"

namespace imagefont {

namespace {

// One rendered glyph: its coverage, the pen offset of its bitmap and its advance.
struct Coverage {
    // In whole pixels: left runs from the pen to the bitmap's first column, top from the baseline
    // up to its first row. All stay zero when the glyph fails to load.
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> alpha;
};

}  // namespace

// The caller's strip is replaced only at the very end, so a failure leaves it as it was.
bool Render(const std::string& fontPath, const Style& style, Strip* out, std::string* error)
{
    if (style.glyphHeight < 4 || style.glyphHeight > 512 || style.outline < 0 || style.outline > 16 ||
        style.first < 32 || style.last < style.first || style.last > 0xFFFF) {
        *error = "unusable glyph height, outline or character range";
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        *error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        *error = "cannot open the font " + fontPath;
        return false;
    }
    // The em fills the glyph rows less the rims, with room for descenders.
    const int r = style.outline;
    const int inner = style.glyphHeight - 2 * r;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(inner));
    // FreeType gives these metrics in 64ths of a pixel, and the descender is negative below the
    // baseline, hence the shift and the sign change.
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int descender = int(-(face->size->metrics.descender >> 6));
    const int lineHeight = std::max(1, ascender + descender);
    // The baseline: the line's height centred in the glyph rows.
    const int baseline = r + (inner - lineHeight) / 2 + ascender;

    // The letters are drawn heavier than the face's bold, so that they read large over a list.
    const FT_Pos strength = FT_Pos(inner) * 64 / 18;
    std::vector<Coverage> glyphs;
    for (int c = style.first; c <= style.last; ++c) {
        Coverage g;
        const FT_GlyphSlot slot = face->glyph;
        // Each step needs the one before it, and any failure leaves g empty. Bitmaps embedded in
        // the face are refused because only an outline can be emboldened.
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0 &&
            slot->format == FT_GLYPH_FORMAT_OUTLINE && FT_Outline_Embolden(&slot->outline, strength) == 0 &&
            FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) == 0) {
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = int(slot->bitmap.width);
            g.rows = int(slot->bitmap.rows);
            // Emboldening widens the outline but not the advance, so the strength is added here,
            // and 32 rounds to the nearest pixel. With inner 34 the strength is 120, and an
            // advance of 1280 becomes 1432 >> 6 = 22.
            g.advance = int((slot->advance.x + strength + 32) >> 6);
            g.alpha.resize(size_t(g.width) * g.rows);
            // Rows are copied singly because the bitmap's pitch may differ from its width. The
            // copy is needed since the next load reuses the slot.
            for (int y = 0; y < g.rows; ++y)
                std::memcpy(g.alpha.data() + size_t(y) * g.width, slot->bitmap.buffer + y * slot->bitmap.pitch,
                            size_t(g.width));
        }
        if (g.advance <= 0) g.advance = inner / 3;
        glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Each glyph's cell is its advance plus the rims; one separator column between cells.
    Strip strip;
    strip.height = style.glyphHeight + 1;
    int x = 0;
    for (const Coverage& g : glyphs) {
        strip.glyphs.push_back({x, g.advance + 2 * r});
        x += g.advance + 2 * r + 1;
    }
    // Drops the separator after the last cell. Advances 11 and 22 with r = 1 give cells at 0 and
    // 14, x ends at 39 and the width is 38.
    strip.width = x - 1;
    strip.pixels.assign(size_t(strip.width) * strip.height * 4, 0);
    for (const Strip::Glyph& cell : strip.glyphs)
        for (int i = cell.x; i < cell.x + cell.width; ++i) strip.pixels[size_t(i) * 4 + 3] = 255;  // black

    // Per cell: the glyph's coverage and a dark rim around it (the coverage widened by r).
    std::vector<uint8_t> fill, rim;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const Coverage& g = glyphs[k];
        const Strip::Glyph& cell = strip.glyphs[k];
        const int w = cell.width, h = style.glyphHeight;
        fill.assign(size_t(w) * h, 0);
        for (int y = 0; y < g.rows; ++y)
            for (int i = 0; i < g.width; ++i) {
                const int px = r + g.left + i, py = baseline - g.top + y;
                // Ink reaching outside the cell is cut off, so it cannot touch the separator or a
                // neighbour.
                if (px >= 0 && px < w && py >= 0 && py < h)
                    fill[size_t(py) * w + px] = g.alpha[size_t(y) * g.width + i];
            }
        rim.assign(size_t(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w; ++i) {
                int m = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int sx = i + dx, sy = y + dy;
                        // Adding r to the squared radius rounds the disc out: r = 1 takes in the
                        // diagonals, r = 2 takes (1, 2) but not (2, 2).
                        if (dx * dx + dy * dy > r * r + r || sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
                        m = std::max(m, int(fill[size_t(sy) * w + sx]));
                    }
                rim[size_t(y) * w + i] = uint8_t(m);
            }
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w; ++i) {
                const int f = fill[size_t(y) * w + i], o = rim[size_t(y) * w + i] * 7 / 8;
                // White over the rim's dark grey.
                const int a = std::max(f, o);
                uint8_t* p = &strip.pixels[(size_t(y + 1) * strip.width + cell.x + i) * 4];
                if (a == 0) continue;
                // Since a is at least f, the level stays within 38 to 255. With f = 128 and o =
                // 223 it is 38 + 217 * 128 / 223 = 162, at alpha 223.
                const int level = 0x26 + (255 - 0x26) * f / a;
                p[0] = p[1] = p[2] = uint8_t(level);
                p[3] = uint8_t(a);
            }
    }
    *out = std::move(strip);
    return true;
}

bool WritePng(const Strip& strip, const std::string& path, std::string* error)
{
    return tools::WritePngFile(path, strip.width, strip.height, 4, strip.pixels.data(), error);
}

}  // namespace imagefont
