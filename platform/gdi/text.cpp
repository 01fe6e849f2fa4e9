// Text: DrawTextW, ExtTextOutW, extents and metrics of the selected font.
//
// Lines are laid out by text_layout.h and drawn from the faces of font_face.h. Escapement turns
// the text about its reference point (the top-left of the text cell), counter-clockwise on
// screen in tenths of a degree.
//
// DrawTextW: DT_VCENTER and DT_BOTTOM place a text that lays out as one line, with or without
// DT_SINGLELINE; text of several lines starts at the top. A paragraph's direction follows its
// first strong character; the alignment flags stay as given. Wrapping and the end ellipsis cut
// the text in logical order, so "..." stands at a right-to-left line's left end.
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "font_face.h"
#include "gdi_internal.h"
#include "text_layout.h"

namespace plat::gdi {

Font* CurrentFont(DC* dc) { return dc->font ? dc->font : StockFont(); }

namespace {

// Fonts (the stock font above all) may be used by several threads: the face is opened once,
// under a lock of its own.
FontFace* FaceOf(Font* f)
{
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    if (!f->face) f->face = FontFace::Open(f->log);
    return f->face.get();
}

FontFace* FaceOfDC(HDC hdc, DC** out)
{
    DC* dc = LookupDC(hdc);
    if (!dc) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (out) *out = dc;
    FontFace* face = FaceOf(CurrentFont(dc));
    if (!face) SetError(ERROR_FILE_NOT_FOUND);
    return face;
}

std::vector<Char> Decode(const WCHAR* s, int n, bool prefix)
{
    std::vector<Char> out;
    out.reserve(n);
    bool underline_next = false;
    for (int i = 0; i < n; ++i) {
        char32_t c = s[i];
        int units = 1;
        if (prefix && c == '&') {
            if (i + 1 < n && s[i + 1] == '&') {
                ++i;
            } else {
                underline_next = true;
                continue;
            }
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
            units = 2;
        }
        out.push_back(Char{c, units, underline_next});
        underline_next = false;
    }
    return out;
}

struct Coverage {
    int u0 = 0;  // run coordinate of column 0
    int v0 = 0;  // row of row 0 from the cell top
    int w = 0, h = 0;
    std::vector<uint8_t> a;
};

// Renders a laid-out line into a coverage buffer: columns from the pen start, rows from the cell
// top. The cell's rows hold the ink unless `beyond_cell`, where ink above and below them (the
// dots under Arabic letters, marks over Hebrew ones) is kept too.
Coverage Render(FontFace* f, const LineLayout& line, bool beyond_cell)
{
    int lo = 0, hi = 0, top = 0, bottom = f->height();
    for (const PlacedGlyph& p : line.glyphs) {
        const int x = p.pen + p.x_offset + p.glyph->left;
        lo = std::min(lo, x);
        hi = std::max(hi, x + p.glyph->w);
        hi = std::max(hi, p.pen + p.advance);
        if (beyond_cell && p.glyph->h > 0) {
            const int row = f->ascent() - p.glyph->top - p.y_offset;
            top = std::min(top, row);
            bottom = std::max(bottom, row + p.glyph->h);
        }
    }
    Coverage c;
    c.u0 = lo;
    c.v0 = top;
    c.w = hi - lo;
    c.h = f->height() > 0 ? bottom - top : 0;
    if (c.w <= 0 || c.h <= 0) return c;
    c.a.assign((size_t)c.w * c.h, 0);
    int underline_row = std::min(f->ascent() + 1, f->height() - 1) - top;
    for (const PlacedGlyph& p : line.glyphs) {
        const Glyph& g = *p.glyph;
        int ox = p.pen + p.x_offset + g.left - lo, oy = f->ascent() - g.top - p.y_offset - top;
        for (int y = 0; y < g.h; ++y) {
            int ty = oy + y;
            if (ty < 0 || ty >= c.h) continue;
            for (int x = 0; x < g.w; ++x) {
                int tx = ox + x;
                if (tx < 0 || tx >= c.w) continue;
                uint8_t& d = c.a[(size_t)ty * c.w + tx];
                d = std::max(d, g.cov[(size_t)y * g.w + x]);
            }
        }
        if (p.underline)
            for (int x = p.pen; x < p.pen + p.advance; ++x)
                if (x - lo >= 0 && x - lo < c.w) c.a[(size_t)underline_row * c.w + (x - lo)] = 255;
    }
    return c;
}

// Draws a coverage buffer with its reference point (pen start, cell top) at surface (x, y).
void Composite(const Target& t, const Coverage& c, int x, int y, int escapement, COLORREF fg, bool opaque, COLORREF bg,
               int cell_width, int cell_height)
{
    int angle = ((escapement % 3600) + 3600) % 3600;
    auto put = [&](int px, int py, int a) {
        if (opaque) {
            if (!InClip(t, px, py)) return;
            // Text over the background colour, as one pixel.
            auto mix = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
            COLORREF out = RGB(mix(GetRValue(fg), GetRValue(bg)), mix(GetGValue(fg), GetGValue(bg)),
                               mix(GetBValue(fg), GetBValue(bg)));
            PutPixel(t, px, py, out);
        } else {
            BlendPixel(t, px, py, fg, a);
        }
    };
    // Opaque text covers its whole cell; columns of the buffer outside it only carry ink.
    int u_lo = opaque ? std::min(c.u0, 0) : c.u0;
    int u_hi = opaque ? std::max(c.u0 + c.w, cell_width) : c.u0 + c.w;
    auto coverage = [&](int u, int v) -> int {
        int col = u - c.u0;
        int row = v - c.v0;
        if (col < 0 || col >= c.w || row < 0 || row >= c.h) return 0;
        return c.a[(size_t)row * c.w + col];
    };
    if (t.clip.empty()) return;
    RECT box = t.box();
    if (angle % 900 == 0) {
        // Only the part of the buffer that lands inside the clip box is visited.
        int v_lo = c.v0, v_hi = c.v0 + c.h, ulo = u_lo, uhi = u_hi;
        auto narrow = [](int* lo, int* hi, int a, int b) {
            *lo = std::max(*lo, a);
            *hi = std::min(*hi, b);
        };
        switch (angle) {
        case 0:
            narrow(&ulo, &uhi, box.left - x, box.right - x);
            narrow(&v_lo, &v_hi, box.top - y, box.bottom - y);
            break;
        case 900:
            narrow(&v_lo, &v_hi, box.left - x, box.right - x);
            narrow(&ulo, &uhi, y - box.bottom, y - box.top);
            break;
        case 1800:
            narrow(&ulo, &uhi, x - box.right, x - box.left);
            narrow(&v_lo, &v_hi, y - box.bottom, y - box.top);
            break;
        default:
            narrow(&v_lo, &v_hi, x - box.right, x - box.left);
            narrow(&ulo, &uhi, box.top - y, box.bottom - y);
            break;
        }
        for (int v = v_lo; v < v_hi; ++v)
            for (int u = ulo; u < uhi; ++u) {
                int a = coverage(u, v);
                bool inside_cell = u >= 0 && u < cell_width && v >= 0 && v < cell_height;
                if (a == 0 && !(opaque && inside_cell)) continue;
                int px, py;
                switch (angle) {
                case 0:
                    px = x + u;
                    py = y + v;
                    break;
                case 900:
                    px = x + v;
                    py = y - u - 1;
                    break;
                case 1800:
                    px = x - u - 1;
                    py = y - v - 1;
                    break;
                default:
                    px = x - v - 1;
                    py = y + u;
                    break;
                }
                put(px, py, a);
            }
        return;
    }
    // Other angles: each destination pixel samples the nearest buffer pixel.
    double th = angle * M_PI / 1800.0, cs = std::cos(th), sn = std::sin(th);
    double corners[4][2] = {{(double)u_lo, (double)c.v0},
                            {(double)u_hi, (double)c.v0},
                            {(double)u_lo, (double)(c.v0 + c.h)},
                            {(double)u_hi, (double)(c.v0 + c.h)}};
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (auto& k : corners) {
        double dx = k[0] * cs + k[1] * sn, dy = -k[0] * sn + k[1] * cs;
        minx = std::min(minx, dx), maxx = std::max(maxx, dx), miny = std::min(miny, dy), maxy = std::max(maxy, dy);
    }
    int py0 = std::max((int)std::floor(miny), (int)box.top - y),
        py1 = std::min((int)std::ceil(maxy), (int)box.bottom - 1 - y);
    int px0 = std::max((int)std::floor(minx), (int)box.left - x),
        px1 = std::min((int)std::ceil(maxx), (int)box.right - 1 - x);
    for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px) {
            double fx = px + 0.5, fy = py + 0.5;
            double u = fx * cs - fy * sn, v = fx * sn + fy * cs;
            int iu = (int)std::floor(u), iv = (int)std::floor(v);
            if (iu < u_lo || iu >= u_hi || iv < c.v0 || iv >= c.v0 + c.h) continue;
            int a = coverage(iu, iv);
            bool inside_cell = iu >= 0 && iu < cell_width && iv >= 0 && iv < cell_height;
            if (a == 0 && !(opaque && inside_cell)) continue;
            put(x + px, y + py, a);
        }
}

Target ClipTo(const Target& t, const RECT& r)
{
    Target c = t;
    c.clip.clear();
    for (const RECT& k : t.clip) {
        RECT a = Intersect(k, r);
        if (!IsEmpty(a)) c.clip.push_back(a);
    }
    return c;
}

// Draws a laid-out line with its reference point (pen start, cell top) at surface (x, y); shaped
// lines keep the ink their marks and dots put outside the cell.
void DrawLine(DC* dc, const Target& t, FontFace* f, const TextLine& text, const LineLayout& line, int x, int y)
{
    Coverage c = Render(f, line, text.complex);
    Composite(t, c, x, y, CurrentFont(dc)->log.lfEscapement, dc->text_color, dc->bk_mode == OPAQUE, dc->bk_color,
              line.width, f->height());
}

// Lines of DrawTextW.
std::vector<std::vector<Char>> SplitLines(const std::vector<Char>& text, bool single)
{
    std::vector<std::vector<Char>> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i].cp;
        if (c == '\r' || c == '\n') {
            if (single) continue;
            if (c == '\r' && i + 1 < text.size() && text[i + 1].cp == '\n') ++i;
            lines.emplace_back();
            continue;
        }
        lines.back().push_back(text[i]);
    }
    return lines;
}

// Breaks a paragraph at blanks into lines of the width; each line keeps the paragraph's
// direction.
std::vector<TextLine> WrapLine(FontFace* f, const TextLine& paragraph, int width)
{
    const std::vector<Char>& line = paragraph.chars;
    const std::vector<int> advance = MeasureChars(f, paragraph).advance;
    std::vector<TextLine> out;
    auto piece_of = [&](std::vector<Char> chars) {
        TextLine l;
        l.chars = std::move(chars);
        l.complex = paragraph.complex;
        l.rtl = paragraph.rtl;
        return l;
    };
    size_t start = 0;
    while (start < line.size()) {
        int w = 0;
        size_t i = start, last_break = SIZE_MAX;
        for (; i < line.size(); ++i) {
            if (line[i].cp == ' ') last_break = i;
            int adv = advance[i];
            if (w + adv > width && line[i].cp != ' ' && i > start) break;
            w += adv;
        }
        size_t end = i;
        if (i < line.size() && last_break != SIZE_MAX && last_break > start)
            end = last_break;
        else if (i < line.size() && last_break == SIZE_MAX) {
            // A word longer than the line stays whole up to the next blank.
            while (end < line.size() && line[end].cp != ' ') ++end;
        }
        std::vector<Char> piece(line.begin() + start, line.begin() + end);
        while (!piece.empty() && piece.back().cp == ' ') piece.pop_back();
        out.push_back(piece_of(std::move(piece)));
        start = end;
        while (start < line.size() && line[start].cp == ' ') ++start;
    }
    if (out.empty()) out.push_back(piece_of({}));
    return out;
}

// Cuts a line that is wider than `width` at its logical end and appends "...".
void Ellipsize(FontFace* f, TextLine* line, int width)
{
    std::vector<Char>& chars = line->chars;
    const CharMetrics m = MeasureChars(f, *line);
    int total = 0;
    for (int a : m.advance) total += a;
    if (total <= width) return;
    int dots = 3 * f->Get('.').advance;
    int w = 0;
    size_t keep = 0;
    for (; keep < chars.size(); ++keep) {
        int adv = m.advance[keep];
        if (w + adv + dots > width) break;
        w += adv;
    }
    if (!line->complex) {
        chars.resize(keep);
        for (int i = 0; i < 3; ++i) chars.push_back(Char{'.', 1, false});
        return;
    }
    // Shaped text: the cut falls between clusters, and the shortened line is measured as it is
    // shaped (a letter before the cut takes its final form).
    std::vector<Char> whole = std::move(chars);
    while (keep > 0 && keep < m.starts.size() && !m.starts[keep]) --keep;
    for (;;) {
        chars.assign(whole.begin(), whole.begin() + keep);
        for (int i = 0; i < 3; ++i) chars.push_back(Char{'.', 1, false});
        if (keep == 0 || LineWidth(f, *line) <= width) return;
        do --keep;
        while (keep > 0 && !m.starts[keep]);
    }
}

}  // namespace

}  // namespace plat::gdi

using namespace plat::gdi;
using plat::Surface;

int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format)
{
    DC* dc = nullptr;
    FontFace* f = FaceOfDC(hdc, &dc);
    if (!f) return 0;
    if (!text || !rc) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count < 0) {
        count = 0;
        while (text[count]) ++count;
    }
    std::vector<Char> chars = Decode(text, count, !(format & DT_NOPREFIX));
    const bool complex = NeedsComplexLayout(chars);
    bool single = format & DT_SINGLELINE;
    int width = rc->right - rc->left;
    std::vector<TextLine> lines;
    for (auto& l : SplitLines(chars, single)) {
        TextLine paragraph;
        paragraph.complex = complex;
        paragraph.rtl = complex && IsRightToLeft(l);
        paragraph.chars = std::move(l);
        if (!single && (format & DT_WORDBREAK)) {
            for (auto& w : WrapLine(f, paragraph, std::max(width, 0))) lines.push_back(std::move(w));
        } else {
            lines.push_back(std::move(paragraph));
        }
    }
    if (count == 0) lines.clear();
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (auto& l : lines) Ellipsize(f, &l, width);
    int line_height = f->height();
    int total = (int)lines.size() * line_height;
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (auto& l : lines) widest = std::max(widest, LineWidth(f, l));
        rc->right = rc->left + widest;
        rc->bottom = rc->top + total;
        return total;
    }
    int y = rc->top;
    if (lines.size() == 1) {
        if (format & DT_VCENTER)
            y = rc->top + (rc->bottom - rc->top - total) / 2;
        else if (format & DT_BOTTOM)
            y = rc->bottom - total;
    }
    Target t;
    if (!GetTarget(dc, &t)) return y - rc->top + total;
    Target clipped = t;
    if (!(format & DT_NOCLIP))
        clipped = ClipTo(
            t, RECT{rc->left + t.origin.x, rc->top + t.origin.y, rc->right + t.origin.x, rc->bottom + t.origin.y});
    int ly = y;
    for (auto& l : lines) {
        const LineLayout laid = LayOut(f, l);
        int lw = laid.width;
        int x = rc->left;
        if (format & DT_CENTER)
            x = rc->left + (width - lw) / 2;
        else if (format & DT_RIGHT)
            x = rc->right - lw;
        DrawLine(dc, clipped, f, l, laid, x + t.origin.x, ly + t.origin.y);
        ly += line_height;
    }
    return (y - rc->top) + total;
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT c, const INT* dx)
{
    DC* dc = nullptr;
    FontFace* f = FaceOfDC(hdc, &dc);
    if (!f) return FALSE;
    if (c > 0 && !text) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    if (!GetTarget(dc, &t)) return TRUE;
    RECT sr{};
    if (rect)
        sr = RECT{rect->left + t.origin.x, rect->top + t.origin.y, rect->right + t.origin.x, rect->bottom + t.origin.y};
    if (rect && (options & ETO_OPAQUE)) FillSurfaceRect(t, sr, dc->bk_color);
    Target target = (rect && (options & ETO_CLIPPED)) ? ClipTo(t, sr) : t;
    const TextLine line = MakeLine(Decode(text ? text : u"", (int)c, false));
    // Per-unit advances: a surrogate pair takes the sum of its two entries.
    std::vector<INT> adv;
    if (dx) {
        size_t k = 0;
        for (const Char& ch : line.chars) {
            INT a = dx[k];
            if (ch.units == 2) a += dx[k + 1];
            adv.push_back(a);
            k += ch.units;
        }
    }
    DrawLine(dc, target, f, line, LayOut(f, line, dx ? adv.data() : nullptr), x + t.origin.x, y + t.origin.y);
    return TRUE;
}

BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR s, int n, int max_extent, LPINT fit, LPINT dx, LPSIZE size)
{
    FontFace* f = FaceOfDC(hdc, nullptr);
    if (!f) return FALSE;
    if (n < 0 || (n > 0 && !s)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Partial extents run in logical order; a shaped cluster's width counts at its first
    // character.
    bool plain = true;
    for (int i = 0; i < n && plain; ++i) plain = s[i] < 0x300;
    std::vector<int> shaped;
    if (!plain) {
        const TextLine line = MakeLine(Decode(s, n, false));
        if (line.complex) shaped = MeasureChars(f, line).advance;
    }
    int w = 0, fitting = 0;
    size_t k = 0;
    bool fits = true;
    for (int i = 0; i < n;) {
        char32_t cp = s[i];
        int units = 1;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            units = 2;
        }
        w += shaped.empty() ? f->Get(cp).advance : shaped[k++];
        if (fits && fit && w > max_extent) fits = false;
        for (int u = 0; u < units; ++u) {
            if (fits) ++fitting;
            if (dx && (!fit || fits)) dx[i + u] = w;
        }
        i += units;
    }
    if (fit) *fit = fitting;
    if (size) *size = SIZE{w, f->height()};
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int n, LPSIZE size)
{
    if (!size) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetTextExtentExPointW(hdc, s, n, 0, nullptr, nullptr, size);
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm)
{
    FontFace* f = FaceOfDC(hdc, nullptr);
    if (!f) return FALSE;
    if (!tm) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *tm = TEXTMETRICW{};
    tm->tmHeight = f->height();
    tm->tmAscent = f->ascent();
    tm->tmDescent = f->descent();
    tm->tmInternalLeading = f->internal_leading();
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = f->avg_width();
    tm->tmMaxCharWidth = f->max_width();
    tm->tmWeight = f->weight();
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f->italic() ? 1 : 0;
    // The pitch bit set means variable pitch.
    tm->tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS;
    tm->tmCharSet = DEFAULT_CHARSET;
    return TRUE;
}
