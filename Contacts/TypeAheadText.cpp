#include "TypeAheadText.h"

#include <string>
#include <vector>

#include "QorBitmap.h"
#include "QorDraw.h"
#include "QorImageFont.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
// The rim of the image font's glyphs.
const COLORREF kRim = RGB(0x26, 0x26, 0x26);
// Glyph rows of the image font per pixel of its rim.
constexpr int kRowsPerRimPixel = 36;

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A stretch of the text drawn one way: by the image font's glyphs, or in the fallback face.
struct Run {
    std::u16string text;
    bool glyphs;
    int width;
};

}  // namespace

CTypeAheadText::CTypeAheadText()
    : m_text{}, m_units(0), m_chars(0), m_pending(0), m_fallback(nullptr), m_fallbackRows(0)
{
}

CTypeAheadText::~CTypeAheadText() { QorDeleteObject(&m_fallback); }

bool CTypeAheadText::IsSupplementaryLetter(UINT32 cp)
{
    // The scripts of the supplementary multilingual plane up to its symbols (musical and
    // mathematical), those after them up to the numeric and pictographic blocks, and the planes
    // of ideographs.
    return (cp >= 0x10000 && cp < 0x1D000) || (cp >= 0x1E000 && cp < 0x1EC70) || (cp >= 0x20000 && cp < 0x40000);
}

void CTypeAheadText::Clear()
{
    m_text[0] = 0;
    m_units = 0;
    m_chars = 0;
    m_pending = 0;
}

bool CTypeAheadText::Type(WCHAR c)
{
    if (m_chars >= TYPEAHEAD_CHARS) return false;
    if (IsHighSurrogate(c)) {
        m_pending = c;
        return false;
    }
    const WCHAR high = m_pending;
    m_pending = 0;
    if (c == 8) {
        if (m_units == 0) return false;
        m_units -= m_units >= 2 && IsLowSurrogate(m_text[m_units - 1]) && IsHighSurrogate(m_text[m_units - 2]) ? 2 : 1;
        m_text[m_units] = 0;
        --m_chars;
        return true;
    }
    if (IsLowSurrogate(c)) {
        if (!high) return false;
        const UINT32 cp = 0x10000 + ((UINT32(high) - 0xD800) << 10) + (UINT32(c) - 0xDC00);
        if (!IsSupplementaryLetter(cp)) return false;
        m_text[m_units++] = high;
        m_text[m_units++] = c;
    } else if (iswalpha(c) || c == ' ') {
        m_text[m_units++] = towupper(c);
    } else {
        return false;
    }
    m_text[m_units] = 0;
    ++m_chars;
    return true;
}

void CTypeAheadText::Draw(CQorBitmap* target, const RECT& rect, CQorImageFont& font)
{
    if (!target || target->IsEmpty() || !m_units || !font.IsLoaded()) return;
    const int rows = font.Strip().Height();
    const int rim = rows / kRowsPerRimPixel > 0 ? rows / kRowsPerRimPixel : 1;
    const int em = rows - 2 * rim;
    if (em <= 0) return;
    if (!m_fallback || m_fallbackRows != rows) {
        QorDeleteObject(&m_fallback);
        // The size and weight of the image font's face, by its em.
        LOGFONTW lf{};
        lf.lfHeight = -em;
        lf.lfWeight = FW_HEAVY;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = CLEARTYPE_QUALITY;
        wcscpy(lf.lfFaceName, TEXT("Tahoma"));
        m_fallback = CreateFontIndirectW(&lf);
        m_fallbackRows = rows;
    }
    HDC dc = target->m_hDC;

    // The runs, each measured.
    std::vector<Run> runs;
    for (int i = 0; i < m_units;) {
        const int units = IsHighSurrogate(m_text[i]) && i + 1 < m_units ? 2 : 1;
        const bool glyph = units == 1 && font.Glyph(m_text[i]) != nullptr;
        if (runs.empty() || runs.back().glyphs != glyph) runs.push_back(Run{u"", glyph, 0});
        runs.back().text.append(m_text + i, size_t(units));
        i += units;
    }
    int total = 0;
    HGDIOBJ previous = m_fallback ? SelectObject(dc, m_fallback) : nullptr;
    for (Run& run : runs) {
        if (run.glyphs) {
            run.width = font.TextWidth(run.text.c_str());
        } else {
            SIZE size{0, 0};
            if (m_fallback) GetTextExtentPoint32W(dc, run.text.c_str(), int(run.text.size()), &size);
            run.width = size.cx + 2 * rim;
        }
        total += run.width;
    }
    if (previous) SelectObject(dc, previous);

    int x = rect.left + (rect.right - rect.left) / 2 - total / 2;
    const int y = rect.top + (rect.bottom - rect.top - rows) / 2;
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    for (const Run& run : runs) {
        if (run.glyphs) {
            font.Draw(target, run.text.c_str(), RECT{x, y, rect.right, y + rows}, 0, -1);
        } else if (m_fallback) {
            // The rim first, the letters over it, as the image font's glyphs are drawn.
            for (int dy = -rim; dy <= rim; ++dy)
                for (int dx = -rim; dx <= rim; ++dx) {
                    if ((dx == 0 && dy == 0) || dx * dx + dy * dy > rim * rim + rim) continue;
                    RECT box{x + rim + dx, y + dy, x + run.width + dx, y + rows + dy};
                    QorDrawText(dc, run.text.c_str(), &box, format, m_fallback, kRim, TRANSPARENT);
                }
            RECT box{x + rim, y, x + run.width, y + rows};
            QorDrawText(dc, run.text.c_str(), &box, format, m_fallback, kWhite, TRANSPARENT);
        }
        x += run.width;
    }
}
