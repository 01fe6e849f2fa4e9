// The contact list's type-ahead text: the letters and blanks typed, upper-cased, in any script (a
// character outside the basic plane, which arrives as two code units, counts as one), and its
// large picture in the middle of the list: the image font's glyphs where the font has them, and a
// bold face of the same size with the same dark rim for every other character.
#pragma once

#include <windows.h>

class CQorBitmap;
class CQorImageFont;

// Characters the type-ahead holds.
#define TYPEAHEAD_CHARS 7

class CTypeAheadText {
public:
    CTypeAheadText();
    ~CTypeAheadText();
    CTypeAheadText(const CTypeAheadText&) = delete;
    CTypeAheadText& operator=(const CTypeAheadText&) = delete;

    // One typed code unit: a letter or a blank is added upper-cased, a backspace (8) takes the
    // last character away; at TYPEAHEAD_CHARS characters every key is refused until Clear.
    // True when the text changed.
    bool Type(WCHAR c);
    void Clear();

    // The text, terminated; its length in characters.
    const WCHAR* Text() const { return m_text; }
    int Characters() const { return m_chars; }
    bool IsEmpty() const { return m_units == 0; }

    // Draws the text centred in `rect` on `target`, the glyphs of `font` where it has them.
    void Draw(CQorBitmap* target, const RECT& rect, CQorImageFont& font);

    // Whether a character outside the basic plane is a letter the type-ahead takes: those of the
    // scripts of the supplementary planes and the ideographs, not the symbols and pictographs.
    static bool IsSupplementaryLetter(UINT32 codePoint);

private:
    WCHAR m_text[2 * TYPEAHEAD_CHARS + 1];
    int m_units;
    int m_chars;
    // The first half of a character outside the basic plane, until its second half arrives.
    WCHAR m_pending;
    // The face of the characters the image font has no glyph for, made for a font of that many
    // glyph rows.
    HFONT m_fallback;
    int m_fallbackRows;
};
