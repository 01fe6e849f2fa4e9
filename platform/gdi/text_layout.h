// Lines of text laid out for drawing and measuring: characters to glyphs placed left to right.
//
// Text without right-to-left characters, directional controls or characters that need shaping
// takes one glyph per character in logical order. Other text is ordered by the Unicode
// bidirectional algorithm (FriBidi) and each run of one level, face and script is shaped
// (HarfBuzz): Arabic letters join, marks sit on their bases, brackets mirror in right-to-left
// runs. Drawing, measuring, wrapping and shortening all take the same layout, so a text is
// measured as it is drawn.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "font_face.h"

namespace plat::gdi {

// One character of a text: its code point, the UTF-16 units it came from, underlined by a
// prefix '&'.
struct Char {
    char32_t cp;
    int units;
    bool underline;
};

// A glyph placed on a line: a shaped glyph (or a character's own) at its pen position from the
// line's start.
struct PlacedGlyph : ShapedGlyph {
    int pen = 0;
    bool underline = false;
};

// A line of text and the direction of its paragraph.
struct TextLine {
    std::vector<Char> chars;
    bool complex = false;  // laid out by the bidirectional algorithm and shaped
    bool rtl = false;      // the paragraph runs right to left
};

struct LineLayout {
    std::vector<PlacedGlyph> glyphs;  // left to right
    int width = 0;                    // the pen's travel
};

// The widths each character of a line takes, in logical order, and where a character starts a
// cluster (a character and the marks or letters shaped with it), which is where a line may be cut.
struct CharMetrics {
    std::vector<int> advance;  // a cluster's width goes to its first character
    std::vector<bool> starts;
};

// Whether the text needs the bidirectional algorithm or shaping.
bool NeedsComplexLayout(const std::vector<Char>& text);
// Whether a paragraph runs right to left: its first strong character (outside isolates) is a
// right-to-left one.
bool IsRightToLeft(const std::vector<Char>& text);
// A line of one paragraph, which decides its direction.
TextLine MakeLine(std::vector<Char> chars);

// The line's glyphs; dx, when given, is the advance of each character in logical order.
LineLayout LayOut(FontFace* f, const TextLine& line, const INT* dx = nullptr);
int LineWidth(FontFace* f, const TextLine& line);
CharMetrics MeasureChars(FontFace* f, const TextLine& line);

}  // namespace plat::gdi
