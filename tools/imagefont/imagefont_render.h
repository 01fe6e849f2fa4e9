// The glyph strip of an image font: the characters from the space upwards rendered side by side
// from a TrueType face, under a marker row that is black over each glyph's columns and
// transparent between glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagefont {

struct Strip {
    int width = 0, height = 0;    // height includes the marker row
    std::vector<uint8_t> pixels;  // RGBA, top row first
    struct Glyph {
        int x = 0, width = 0;
    };
    std::vector<Glyph> glyphs;  // one per character from `first`
};

struct Style {
    int glyphHeight = 36;  // pixel rows below the marker row
    int outline = 1;       // width of the dark rim around each glyph
    int first = 32, last = 126;
};

// Renders the strip from the font file; false with a message when the face cannot be used.
bool Render(const std::string& fontPath, const Style& style, Strip* out, std::string* error);
// Writes the strip as an RGBA PNG (through a temporary file and a rename).
bool WritePng(const Strip& strip, const std::string& path, std::string* error);

}  // namespace imagefont
