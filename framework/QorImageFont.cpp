/*
 * Cuts a picture into glyphs and draws text by copying them one after another. Load finds the
 * glyphs from the marker row, keeps the rows below it as the strip and may scale both. Draw and
 * TextWidth then look characters up through Glyph, whose index is the character code less 32, so
 * the order of the runs in the picture decides which character each one stands for.
 */
#include "QorImageFont.h"

#include <new>

#include "QorDraw.h"
#include "QorStrings.h"

namespace {

// A marker-row column that belongs to a glyph: black and not fully transparent.
bool IsGlyphColumn(const CQorBitmap& image, int x)
{
    return image.GetPixel(x, 0) == RGB(0, 0, 0) && image.GetAlpha(x, 0);
}

}  // namespace

CQorImageFont::CQorImageFont() : m_strings(CQorStrings::Instance()), m_glyphs(0, 8) {}

CQorImageFont::~CQorImageFont()
{
    Clear();
    m_glyphs.Free();
}

// The font owns the glyphs behind the array's pointers, so they are deleted before the array
// forgets them. Without a strip IsLoaded is false, and TextWidth and Draw do nothing.
void CQorImageFont::Clear()
{
    for (int i = 0; i < m_glyphs.GetCount(); ++i) delete static_cast<QorGlyph*>(m_glyphs.GetAt(i));
    m_glyphs.RemoveAll();
    m_strip.Destroy();
}

bool CQorImageFont::Load(UINT id, HWND window, HINSTANCE module, int height)
{
    // The old font goes first, so after any failed load the font is empty rather than still the
    // previous one.
    Clear();
    if (height == 0 || height < -1) return false;
    CQorBitmap image;
    if (FAILED(image.LoadGif(id, window, module, TRUE)) || image.IsEmpty() || !image.Bits()) return false;
    const int W = image.Width(), H = image.Height();
    // Row 0 holds the markers, so at least one more row is needed for the glyphs.
    if (W <= 0 || H < 2) return false;

    // Each run of glyph columns in the marker row is one glyph.
    int runStart = -1;
    // x goes one past the last column to close a run that touches the right edge. Black columns 0
    // to 4 and 6 to 9 of 10 give glyphs of width 5 at 0 and width 4 at 6.
    for (int x = 0; x <= W; ++x) {
        const bool glyph = x < W && IsGlyphColumn(image, x);
        if (glyph && runStart < 0) runStart = x;
        if (!glyph && runStart >= 0) {
            auto* g = new (std::nothrow) QorGlyph{x - runStart, runStart};
            if (!g || FAILED(m_glyphs.Add(g))) {
                delete g;
                Clear();
                return false;
            }
            runStart = -1;
        }
    }

    if (FAILED(m_strip.CreateSized(image.m_hDC, W, H - 1, FALSE, TRUE, FALSE, image.Depth())) ||
        (image.Alpha() && FAILED(m_strip.CreateAlpha(TRUE))) ||
        FAILED(QorDrawImage(&m_strip, 0, 0, W, H - 1, &image, 0, 1, 2, 255))) {
        Clear();
        return false;
    }
    // The strip is one row shorter than the picture, so H - 1 is the height that needs no scaling.
    if (height == -1 || height == H - 1) return true;

    CQorBitmap scaled;
    if (FAILED(m_strip.Scale(scaled, int((INT64(height) * W) / H), height, FALSE, 0)) ||
        FAILED(scaled.MoveTo(m_strip))) {
        Clear();
        return false;
    }
    // Glyphs use the same ratio, height / H, as the strip's width. From H 21 to height 30, width 5
    // becomes 7 and x 6 becomes 9: widths are cut, positions rounded.
    for (int i = 0; i < m_glyphs.GetCount(); ++i) {
        auto* g = static_cast<QorGlyph*>(m_glyphs.GetAt(i));
        g->width = INT32(double(g->width) * height / H);
        g->x = INT32(double(g->x) * height / H + 0.5);
    }
    return true;
}

const QorGlyph* CQorImageFont::Glyph(WCHAR character) const
{
    // Lower codes would give a negative index. 'A', code 65, is glyph 33.
    if (character < 32) return nullptr;
    return static_cast<const QorGlyph*>(m_glyphs.GetAt(int(character) - 32));
}

int CQorImageFont::TextWidth(const WCHAR* text) const
{
    if (!IsLoaded() || !text) return 0;
    int total = 0;
    for (const WCHAR* p = text; *p; ++p)
        if (const QorGlyph* g = Glyph(*p)) total += g->width;
    return total;
}

void CQorImageFont::Draw(CQorBitmap* target, const WCHAR* text, const RECT& rect, UINT flags, int alpha)
{
    if (!IsLoaded() || !text || !text[0] || !target || !target->Bits()) return;
    const int total = TextWidth(text);
    if (total <= 0) return;

    int x = rect.left;
    // Centring wins over right alignment. Text of 140 in a rectangle from 0 to 100 starts at -20,
    // and its left part is cut below.
    if (flags & QOR_IMAGEFONT_CENTER)
        x = rect.left + (rect.right - rect.left) / 2 - total / 2;
    else if (flags & QOR_IMAGEFONT_RIGHT)
        x = rect.right - total;
    const int stripHeight = m_strip.Height();
    const int y = (flags & QOR_IMAGEFONT_VCENTER) ? rect.top + (rect.bottom - rect.top - stripHeight) / 2 : rect.top;
    int height = stripHeight;
    // Flags with none of the three known bits limit the glyphs to the rectangle's height, showing
    // their top rows; flags of 0 keep the full strip height.
    if (flags && !(flags & (QOR_IMAGEFONT_CENTER | QOR_IMAGEFONT_RIGHT | QOR_IMAGEFONT_VCENTER)))
        height = rect.bottom - rect.top;
    if (height > stripHeight) height = stripHeight;
    if (alpha < 0 || alpha > 255) alpha = 255;

    CQorBitmap* strip = const_cast<CQorBitmap*>(&m_strip);
    for (const WCHAR* p = text; *p; ++p) {
        const QorGlyph* g = Glyph(*p);
        if (!g || g->width <= 0) continue;
        // A glyph cut by the left edge shows only its part right of the edge; the text keeps its
        // place.
        const int cut = x < rect.left ? rect.left - x : 0;
        // With x 4 pixels left of the edge, a glyph of 10 shows its last 6 columns at the edge.
        if (cut < g->width) QorDrawImage(target, x + cut, y, g->width - cut, height, strip, g->x + cut, 0, 1, alpha);
        x += g->width;
    }
}
