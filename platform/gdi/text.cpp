// Text through FreeType: fonts, DrawTextW, ExtTextOutW, extents and metrics.
//
// "Tahoma" is the Tahoma of /usr/share/wine/fonts (tahomabd.ttf from weight 600); any other face,
// and Tahoma when its files are missing, is DejaVu Sans. Characters a face lacks come from DejaVu
// Sans, then from Droid Sans Fallback (Chinese, Japanese, Korean; emboldened from weight 600) and
// Symbola (emoji and other symbols), each opened the first time a font needs it; what none of
// them has is the face's missing-glyph box. Drawing and measuring take the same glyph, so
// layouts, wrapping and ellipses agree with what is drawn. A positive height is the cell height (ascent + descent from the face's Windows metrics), a
// negative one the em height. Rendering settings are fixed: light hinting, whole-pixel advances,
// no kerning; ClearType and antialiased quality give grey-scale coverage, every other quality
// one-bit glyphs. Italic is a fixed shear. Escapement turns the text about its reference point
// (the top-left of the text cell), counter-clockwise on screen in tenths of a degree.
//
// DrawTextW: DT_VCENTER and DT_BOTTOM place a text that lays out as one line, with or without
// DT_SINGLELINE; text of several lines starts at the top.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_MODULE_H
#include FT_DRIVER_H
#include FT_SYNTHESIS_H

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "gdi_internal.h"

namespace plat::gdi {

namespace {

std::mutex& FtLock()
{
    static std::mutex m;
    return m;
}

FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return (FT_Library) nullptr;
        // Pin the engines' settings so that FREETYPE_PROPERTIES cannot change the pixels.
        FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
        FT_Property_Set(l, "truetype", "interpreter-version", &interpreter);
        FT_Bool no_darkening = 1;
        FT_Property_Set(l, "autofitter", "no-stem-darkening", &no_darkening);
        return l;
    }();
    return lib;
}

bool FileExists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* kTahoma = "/usr/share/wine/fonts/tahoma.ttf";
const char* kTahomaBold = "/usr/share/wine/fonts/tahomabd.ttf";
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Faces for the characters that neither of the above has, tried in this order.
const char* const kLastResort[] = {
    "/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf",  // Han, kana, Hangul
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",       // more Han (extension A)
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",      // emoji, symbols
};
constexpr size_t kLastResortCount = sizeof(kLastResort) / sizeof(kLastResort[0]);

bool IsTahoma(const WCHAR* name)
{
    const char* t = "tahoma";
    int i = 0;
    for (; i < LF_FACESIZE && name[i]; ++i) {
        if (!t[i]) return false;
        WCHAR c = name[i];
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        if (c != (WCHAR)t[i]) return false;
    }
    return t[i] == 0;
}

}  // namespace

struct Glyph {
    int w = 0, h = 0;  // coverage bitmap size
    int left = 0;      // from the pen position to the bitmap's left edge
    int top = 0;       // from the baseline up to the bitmap's top row
    int advance = 0;
    std::vector<uint8_t> cov;
};

class FontFace {
public:
    ~FontFace()
    {
        std::lock_guard<std::mutex> lock(FtLock());
        if (face_) FT_Done_Face(face_);
        if (fallback_) FT_Done_Face(fallback_);
        for (FT_Face f : last_resort_)
            if (f) FT_Done_Face(f);
    }

    static std::shared_ptr<FontFace> Open(const LOGFONTW& lf)
    {
        std::lock_guard<std::mutex> lock(FtLock());
        FT_Library lib = Library();
        if (!lib) return nullptr;
        bool bold = lf.lfWeight >= FW_SEMIBOLD;
        std::string primary = bold ? kDejaVuBold : kDejaVu;
        if (IsTahoma(lf.lfFaceName)) {
            std::string t = bold ? kTahomaBold : kTahoma;
            if (FileExists(t)) primary = t;
        }
        auto f = std::shared_ptr<FontFace>(new FontFace);
        if (FT_New_Face(lib, primary.c_str(), 0, &f->face_) != 0) {
            f->face_ = nullptr;
            return nullptr;
        }
        std::string fb = bold ? kDejaVuBold : kDejaVu;
        if (fb != primary && FT_New_Face(lib, fb.c_str(), 0, &f->fallback_) != 0) f->fallback_ = nullptr;
        f->aa_ = lf.lfQuality == CLEARTYPE_QUALITY || lf.lfQuality == ANTIALIASED_QUALITY ||
                 lf.lfQuality == CLEARTYPE_COMPAT_QUALITY;
        f->italic_ = lf.lfItalic != 0;
        f->weight_ = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
        f->bold_ = bold;

        FT_Face face = f->face_;
        int upem = face->units_per_EM ? face->units_per_EM : 2048;
        int win_ascent = face->ascender, win_descent = -face->descender, avg = upem / 2;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                win_ascent = os2->usWinAscent;
                win_descent = os2->usWinDescent;
            }
            if (os2->xAvgCharWidth > 0) avg = os2->xAvgCharWidth;
        }
        int cell = win_ascent + win_descent;
        double em;
        int height = lf.lfHeight;
        if (height == 0) height = 12;
        if (height > 0)
            em = (double)height * upem / cell;
        else
            em = -(double)height;
        if (em > 2000) em = 2000;  // no glyph larger than a screen many times over
        f->em_ = em;
        FT_F26Dot6 h26 = (FT_F26Dot6)std::lround(em * 64);
        FT_F26Dot6 w26 = h26;
        if (lf.lfWidth > 0) {
            w26 = (FT_F26Dot6)std::lround((double)lf.lfWidth * upem / avg * 64);
            if (w26 > 2000 * 64) w26 = 2000 * 64;
        }
        if (h26 < 1) h26 = 1;
        if (w26 < 1) w26 = 1;
        f->w26_ = w26;
        f->h26_ = h26;
        FT_Set_Char_Size(face, w26, h26, 72, 72);
        if (f->fallback_) FT_Set_Char_Size(f->fallback_, w26, h26, 72, 72);
        if (f->italic_) {
            FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};
            FT_Set_Transform(face, &shear, nullptr);
            if (f->fallback_) FT_Set_Transform(f->fallback_, &shear, nullptr);
        }
        f->ascent_ = (int)std::lround((double)win_ascent * em / upem);
        if (height > 0) {
            f->height_ = height;
        } else {
            f->height_ = f->ascent_ + (int)std::lround((double)win_descent * em / upem);
        }
        if (f->ascent_ > f->height_) f->ascent_ = f->height_;
        f->internal_leading_ = std::max(0, f->height_ - (int)std::lround(em));
        f->avg_width_ = std::max(1, (int)std::lround((double)avg * (w26 / 64.0) / upem));
        f->max_width_ = std::max(f->avg_width_,
                                 (int)std::lround((double)(face->bbox.xMax - face->bbox.xMin) * (w26 / 64.0) / upem));
        return f;
    }

    // The glyph of a code point, rendered once and kept.
    const Glyph& Get(char32_t cp)
    {
        std::lock_guard<std::mutex> lock(FtLock());
        auto it = cache_.find(cp);
        if (it != cache_.end()) return it->second;
        Glyph& g = cache_[cp];
        FT_Face face = face_;
        FT_UInt index = FT_Get_Char_Index(face_, cp);
        if (index == 0 && fallback_) {
            FT_UInt fi = FT_Get_Char_Index(fallback_, cp);
            if (fi != 0) {
                face = fallback_;
                index = fi;
            }
        }
        bool embolden = false;
        for (size_t k = 0; index == 0 && k < kLastResortCount; ++k) {
            FT_Face lr = LastResort(k);
            FT_UInt li = lr ? FT_Get_Char_Index(lr, cp) : 0;
            if (li != 0) {
                face = lr;
                index = li;
                embolden = bold_;
            }
        }
        FT_Int32 load = FT_LOAD_NO_BITMAP | (aa_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(face, index, load) != 0) return g;
        if (embolden) FT_GlyphSlot_Embolden(face->glyph);
        if (FT_Render_Glyph(face->glyph, aa_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return g;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.advance = (int)((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.w = (int)bm.width;
        g.h = (int)bm.rows;
        g.cov.assign((size_t)g.w * g.h, 0);
        for (int y = 0; y < g.h; ++y) {
            const uint8_t* row = bm.buffer + (ptrdiff_t)y * bm.pitch;
            for (int x = 0; x < g.w; ++x) {
                uint8_t v =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
                g.cov[(size_t)y * g.w + x] = v;
            }
        }
        return g;
    }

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

    // The k-th face of last resort at this font's size, opened on first use (null when its file
    // is missing); called under the FreeType lock.
    FT_Face LastResort(size_t k)
    {
        if (!last_resort_tried_[k]) {
            last_resort_tried_[k] = true;
            FT_Face lr = nullptr;
            if (FileExists(kLastResort[k]) && FT_New_Face(Library(), kLastResort[k], 0, &lr) == 0) {
                FT_Set_Char_Size(lr, w26_, h26_, 72, 72);
                if (italic_) {
                    FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};
                    FT_Set_Transform(lr, &shear, nullptr);
                }
                last_resort_[k] = lr;
            }
        }
        return last_resort_[k];
    }

    FT_Face face_ = nullptr;
    FT_Face fallback_ = nullptr;
    FT_Face last_resort_[kLastResortCount] = {};
    bool last_resort_tried_[kLastResortCount] = {};
    FT_F26Dot6 w26_ = 12 * 64, h26_ = 12 * 64;
    bool bold_ = false;
    bool aa_ = true;
    bool italic_ = false;
    int weight_ = FW_NORMAL;
    double em_ = 12;
    int height_ = 12, ascent_ = 10, internal_leading_ = 0, avg_width_ = 5, max_width_ = 10;
    std::map<char32_t, Glyph> cache_;
};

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

// One character of a laid-out run.
struct Char {
    char32_t cp;
    int units;  // UTF-16 units it came from
    bool underline;
};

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

int RunWidth(FontFace* f, const std::vector<Char>& run, size_t from = 0, size_t to = SIZE_MAX)
{
    int w = 0;
    to = std::min(to, run.size());
    for (size_t i = from; i < to; ++i) w += f->Get(run[i].cp).advance;
    return w;
}

struct Coverage {
    int u0 = 0;  // run coordinate of column 0
    int w = 0, h = 0;
    std::vector<uint8_t> a;
};

// Renders a run into a coverage buffer: columns from the pen start, rows from the cell top.
Coverage Render(FontFace* f, const std::vector<Char>& run, const INT* dx, int* width_out)
{
    int pen = 0, lo = 0, hi = 0;
    for (size_t i = 0; i < run.size(); ++i) {
        const Glyph& g = f->Get(run[i].cp);
        lo = std::min(lo, pen + g.left);
        hi = std::max(hi, pen + g.left + g.w);
        pen += dx ? dx[i] : g.advance;
        hi = std::max(hi, pen);
    }
    if (width_out) *width_out = pen;
    Coverage c;
    c.u0 = lo;
    c.w = hi - lo;
    c.h = f->height();
    if (c.w <= 0 || c.h <= 0) return c;
    c.a.assign((size_t)c.w * c.h, 0);
    pen = 0;
    int underline_row = std::min(f->ascent() + 1, c.h - 1);
    for (size_t i = 0; i < run.size(); ++i) {
        const Glyph& g = f->Get(run[i].cp);
        int ox = pen + g.left - lo, oy = f->ascent() - g.top;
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
        int adv = dx ? dx[i] : g.advance;
        if (run[i].underline)
            for (int x = pen; x < pen + adv; ++x)
                if (x - lo >= 0 && x - lo < c.w) c.a[(size_t)underline_row * c.w + (x - lo)] = 255;
        pen += adv;
    }
    return c;
}

// Draws a coverage buffer with its reference point (pen start, cell top) at surface (x, y).
void Composite(const Target& t, const Coverage& c, int x, int y, int escapement, COLORREF fg, bool opaque, COLORREF bg,
               int cell_width)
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
        if (col < 0 || col >= c.w || v < 0 || v >= c.h) return 0;
        return c.a[(size_t)v * c.w + col];
    };
    if (t.clip.empty()) return;
    RECT box = t.box();
    if (angle % 900 == 0) {
        // Only the part of the buffer that lands inside the clip box is visited.
        int v_lo = 0, v_hi = c.h, ulo = u_lo, uhi = u_hi;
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
                bool inside_cell = u >= 0 && u < cell_width;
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
    double corners[4][2] = {
        {(double)u_lo, 0}, {(double)u_hi, 0}, {(double)u_lo, (double)c.h}, {(double)u_hi, (double)c.h}};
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
            if (iu < u_lo || iu >= u_hi || iv < 0 || iv >= c.h) continue;
            int a = coverage(iu, iv);
            bool inside_cell = iu >= 0 && iu < cell_width;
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

void DrawRun(DC* dc, const Target& t, FontFace* f, const std::vector<Char>& run, int x, int y, const INT* dx)
{
    int width = 0;
    Coverage c = Render(f, run, dx, &width);
    Composite(t, c, x, y, CurrentFont(dc)->log.lfEscapement, dc->text_color, dc->bk_mode == OPAQUE, dc->bk_color,
              width);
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

std::vector<std::vector<Char>> WrapLine(FontFace* f, const std::vector<Char>& line, int width)
{
    std::vector<std::vector<Char>> out;
    size_t start = 0;
    while (start < line.size()) {
        int w = 0;
        size_t i = start, last_break = SIZE_MAX;
        for (; i < line.size(); ++i) {
            if (line[i].cp == ' ') last_break = i;
            int adv = f->Get(line[i].cp).advance;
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
        out.push_back(std::move(piece));
        start = end;
        while (start < line.size() && line[start].cp == ' ') ++start;
    }
    if (out.empty()) out.emplace_back();
    return out;
}

void Ellipsize(FontFace* f, std::vector<Char>* line, int width)
{
    if (RunWidth(f, *line) <= width) return;
    int dots = 3 * f->Get('.').advance;
    int w = 0;
    size_t keep = 0;
    for (; keep < line->size(); ++keep) {
        int adv = f->Get((*line)[keep].cp).advance;
        if (w + adv + dots > width) break;
        w += adv;
    }
    line->resize(keep);
    for (int i = 0; i < 3; ++i) line->push_back(Char{'.', 1, false});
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
    bool single = format & DT_SINGLELINE;
    int width = rc->right - rc->left;
    std::vector<std::vector<Char>> lines;
    for (auto& l : SplitLines(chars, single)) {
        if (!single && (format & DT_WORDBREAK)) {
            for (auto& w : WrapLine(f, l, std::max(width, 0))) lines.push_back(std::move(w));
        } else {
            lines.push_back(std::move(l));
        }
    }
    if (count == 0) lines.clear();
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (auto& l : lines) Ellipsize(f, &l, width);
    int line_height = f->height();
    int total = (int)lines.size() * line_height;
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (auto& l : lines) widest = std::max(widest, RunWidth(f, l));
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
        int lw = RunWidth(f, l);
        int x = rc->left;
        if (format & DT_CENTER)
            x = rc->left + (width - lw) / 2;
        else if (format & DT_RIGHT)
            x = rc->right - lw;
        DrawRun(dc, clipped, f, l, x + t.origin.x, ly + t.origin.y, nullptr);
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
    std::vector<Char> run = Decode(text ? text : u"", (int)c, false);
    // Per-unit advances: a surrogate pair takes the sum of its two entries.
    std::vector<INT> adv;
    if (dx) {
        size_t k = 0;
        for (const Char& ch : run) {
            INT a = dx[k];
            if (ch.units == 2) a += dx[k + 1];
            adv.push_back(a);
            k += ch.units;
        }
    }
    DrawRun(dc, target, f, run, x + t.origin.x, y + t.origin.y, dx ? adv.data() : nullptr);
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
    int w = 0, fitting = 0;
    bool fits = true;
    for (int i = 0; i < n;) {
        char32_t cp = s[i];
        int units = 1;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            units = 2;
        }
        w += f->Get(cp).advance;
        if (fits && fit && w > max_extent) fits = false;
        for (int k = 0; k < units; ++k) {
            if (fits) ++fitting;
            if (dx && (!fit || fits)) dx[i + k] = w;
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
