// A font whose glyphs are pictures: one skin image holds the glyphs of the characters from the
// space (code 32) upwards side by side, and its top row marks each glyph's columns in black.
#pragma once

#include <windows.h>

#include "QorBitmap.h"
#include "QorPtrArray.h"

class CQorStrings;

// Draw flags: centred, right-aligned, vertically centred.
#define QOR_IMAGEFONT_CENTER 1
#define QOR_IMAGEFONT_RIGHT 2
#define QOR_IMAGEFONT_VCENTER 4

struct QorGlyph {
    INT32 width;
    INT32 x;  // first column in the strip
};

class CQorImageFont {
public:
    CQorImageFont();
    ~CQorImageFont();
    CQorImageFont(const CQorImageFont&) = delete;
    CQorImageFont& operator=(const CQorImageFont&) = delete;

    bool IsLoaded() const { return !m_strip.IsEmpty(); }
    // Loads the "GIF" resource `id` and, unless `height` is -1 or the strip's own height, scales
    // the glyphs to `height` pixels. False when the picture cannot be loaded or used.
    bool Load(UINT id, HWND window, HINSTANCE module, int height);
    // Draws the text into `target` within `rect` (the flags above), blending each glyph with its
    // own alpha scaled by `alpha` (-1 or 255 and above: as drawn). Characters below 32 or
    // without a glyph take no room. Glyphs are clipped at the rectangle's left edge and at the
    // target's bounds.
    void Draw(CQorBitmap* target, const WCHAR* text, const RECT& rect, UINT flags, int alpha);
    // The width the text takes; 0 when nothing would be drawn.
    int TextWidth(const WCHAR* text) const;
    void Clear();

    int GlyphCount() const { return m_glyphs.GetCount(); }
    // The glyph of `character`, or null.
    const QorGlyph* Glyph(WCHAR character) const;
    const CQorBitmap& Strip() const { return m_strip; }

private:
    CQorStrings* m_strings;
    CQorPtrArray m_glyphs;
    CQorBitmap m_strip;
};
