// The FreeType faces behind one created font: the face its name asks for, the faces that stand
// in for characters it lacks, their glyphs rendered once, and shaping through HarfBuzz.
#pragma once

#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::gdi {

struct Glyph {
    int w = 0, h = 0;  // coverage bitmap size
    int left = 0;      // from the pen position to the bitmap's left edge
    int top = 0;       // from the baseline up to the bitmap's top row
    int advance = 0;
    std::vector<uint8_t> cov;
};

// One glyph of a shaped run, in whole pixels: the advance and the offset from the pen position
// (y upwards), and the logical index of the first character of its cluster.
struct ShapedGlyph {
    const Glyph* glyph = nullptr;
    size_t cluster = 0;
    int advance = 0;
    int x_offset = 0;
    int y_offset = 0;
};

// The faces of a font, by slot: 0 the font's own face, 1 DejaVu Sans when the own face is
// another, then the faces of last resort. Every member may be called from any thread.
class FontFace {
public:
    static constexpr int kPrimary = 0;

    ~FontFace();
    static std::shared_ptr<FontFace> Open(const LOGFONTW& lf);

    // The glyph of a code point from the first face that has it, rendered once and kept.
    const Glyph& Get(char32_t cp);
    // The slot of the first face that has the code point (the own face when none has it).
    int SlotOf(char32_t cp);
    // Whether the face of that slot has the code point.
    bool Has(int slot, char32_t cp);
    // Shapes text[start, start + length) with the face of that slot, the whole of text being the
    // context; glyphs are appended in visual order (left to right).
    void Shape(int slot, const std::vector<uint32_t>& text, size_t start, size_t length, bool rtl, hb_script_t script,
               std::vector<ShapedGlyph>* out);

    int height() const { return height_; }
    int ascent() const { return ascent_; }
    int descent() const { return height_ - ascent_; }
    int internal_leading() const { return internal_leading_; }
    int avg_width() const { return avg_width_; }
    int max_width() const { return max_width_; }
    int weight() const { return weight_; }
    bool italic() const { return italic_; }

private:
    FontFace() = default;
    static constexpr int kSlots = 5;  // own face, DejaVu Sans, three faces of last resort

    // The face of a slot, opened on first use for the faces of last resort (null when its file
    // is missing). These and the members below are called under the FreeType lock.
    FT_Face FaceAt(int slot);
    int SlotOfLocked(char32_t cp, FT_UInt* index);
    hb_font_t* HbFont(int slot);
    void Render(int slot, FT_UInt index, Glyph* g);

    FT_Face faces_[kSlots] = {};
    bool tried_[kSlots] = {};
    hb_font_t* hb_[kSlots] = {};
    FT_F26Dot6 w26_ = 12 * 64, h26_ = 12 * 64;
    bool bold_ = false;
    bool aa_ = true;
    bool italic_ = false;
    int weight_ = FW_NORMAL;
    double em_ = 12;
    int height_ = 12, ascent_ = 10, internal_leading_ = 0, avg_width_ = 5, max_width_ = 10;
    std::map<char32_t, Glyph> cache_;
    std::map<uint64_t, Glyph> indexed_;  // by slot and glyph index
};

}  // namespace plat::gdi
