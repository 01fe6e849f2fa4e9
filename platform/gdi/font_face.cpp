// The faces of a created font through FreeType, and shaping through HarfBuzz.
//
// "Tahoma" is the Tahoma of /usr/share/wine/fonts (tahomabd.ttf from weight 600); any other face,
// and Tahoma when its files are missing, is DejaVu Sans. Characters a face lacks come from DejaVu
// Sans, then from Droid Sans Fallback (Chinese, Japanese, Korean; emboldened from weight 600) and
// Symbola (emoji and other symbols), each opened the first time a font needs it; what none of
// them has is the face's missing-glyph box. A positive height is the cell height (ascent +
// descent from the face's Windows metrics), a negative one the em height. Rendering settings are
// fixed: light hinting, whole-pixel advances, no kerning; ClearType and antialiased quality give
// grey-scale coverage, every other quality one-bit glyphs. Italic is a fixed shear.
#include "font_face.h"

#include FT_TRUETYPE_TABLES_H
#include FT_MODULE_H
#include FT_DRIVER_H
#include FT_SYNTHESIS_H

#include <hb-ft.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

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

// A font file mapped once for the process and shared by every face opened from it: faces opened
// from the file apart would each map it, and each mapping counts its pages again. Called under
// the FreeType lock.
FT_Error OpenFace(FT_Library lib, const std::string& path, FT_Face* face)
{
    struct Mapped {
        const FT_Byte* bytes;
        FT_Long size;
    };
    static std::map<std::string, Mapped> files;
    auto it = files.find(path);
    if (it == files.end()) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return FT_Err_Cannot_Open_Resource;
        struct stat st;
        void* bytes = MAP_FAILED;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= INT32_MAX)
            bytes = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (bytes == MAP_FAILED) return FT_Err_Cannot_Open_Resource;
        it = files.emplace(path, Mapped{static_cast<const FT_Byte*>(bytes), FT_Long(st.st_size)}).first;
    }
    return FT_New_Memory_Face(lib, it->second.bytes, it->second.size, 0, face);
}

const char* kTahoma = "/usr/share/wine/fonts/tahoma.ttf";
const char* kTahomaBold = "/usr/share/wine/fonts/tahomabd.ttf";
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Faces for the characters that neither of the above has, tried in this order (slots 2 on).
const char* const kLastResort[] = {
    "/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf",  // Han, kana, Hangul
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",       // more Han (extension A)
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",      // emoji, symbols
};
constexpr int kFirstLastResort = 2;

const FT_Matrix kItalicShear{0x10000, 0x3800, 0, 0x10000};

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

// Whole pixels from 26.6 units, halves away from zero.
int Pixels(hb_position_t v) { return v >= 0 ? (v + 32) >> 6 : -((-v + 32) >> 6); }

}  // namespace

FontFace::~FontFace()
{
    std::lock_guard<std::mutex> lock(FtLock());
    for (hb_font_t* h : hb_)
        if (h) hb_font_destroy(h);
    for (FT_Face f : faces_)
        if (f) FT_Done_Face(f);
}

std::shared_ptr<FontFace> FontFace::Open(const LOGFONTW& lf)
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
    for (bool& t : f->tried_) t = true;
    for (int k = kFirstLastResort; k < kSlots; ++k) f->tried_[k] = false;
    if (OpenFace(lib, primary, &f->faces_[kPrimary]) != 0) {
        f->faces_[kPrimary] = nullptr;
        return nullptr;
    }
    std::string fb = bold ? kDejaVuBold : kDejaVu;
    if (fb != primary && OpenFace(lib, fb, &f->faces_[1]) != 0) f->faces_[1] = nullptr;
    f->aa_ = lf.lfQuality == CLEARTYPE_QUALITY || lf.lfQuality == ANTIALIASED_QUALITY ||
             lf.lfQuality == CLEARTYPE_COMPAT_QUALITY;
    f->italic_ = lf.lfItalic != 0;
    f->weight_ = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    f->bold_ = bold;

    FT_Face face = f->faces_[kPrimary];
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
    for (int k = 0; k < kFirstLastResort; ++k) {
        if (!f->faces_[k]) continue;
        FT_Set_Char_Size(f->faces_[k], w26, h26, 72, 72);
        if (f->italic_) {
            FT_Matrix shear = kItalicShear;
            FT_Set_Transform(f->faces_[k], &shear, nullptr);
        }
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
    f->max_width_ =
        std::max(f->avg_width_, (int)std::lround((double)(face->bbox.xMax - face->bbox.xMin) * (w26 / 64.0) / upem));
    return f;
}

FT_Face FontFace::FaceAt(int slot)
{
    if (slot < 0 || slot >= kSlots) return nullptr;
    if (!tried_[slot]) {
        tried_[slot] = true;
        const char* path = kLastResort[slot - kFirstLastResort];
        FT_Face lr = nullptr;
        if (FileExists(path) && OpenFace(Library(), path, &lr) == 0) {
            FT_Set_Char_Size(lr, w26_, h26_, 72, 72);
            if (italic_) {
                FT_Matrix shear = kItalicShear;
                FT_Set_Transform(lr, &shear, nullptr);
            }
            faces_[slot] = lr;
        }
    }
    return faces_[slot];
}

int FontFace::SlotOfLocked(char32_t cp, FT_UInt* index)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        FT_Face f = FaceAt(slot);
        FT_UInt i = f ? FT_Get_Char_Index(f, cp) : 0;
        if (i != 0) {
            *index = i;
            return slot;
        }
    }
    *index = 0;
    return kPrimary;
}

void FontFace::Render(int slot, FT_UInt index, Glyph* g)
{
    FT_Face face = FaceAt(slot);
    if (!face) return;
    FT_Int32 load = FT_LOAD_NO_BITMAP | (aa_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(face, index, load) != 0) return;
    // The faces of last resort have no bold of their own.
    if (slot >= kFirstLastResort && bold_) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, aa_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return;
    FT_GlyphSlot glyph_slot = face->glyph;
    const FT_Bitmap& bm = glyph_slot->bitmap;
    g->advance = (int)((glyph_slot->advance.x + 32) >> 6);
    g->left = glyph_slot->bitmap_left;
    g->top = glyph_slot->bitmap_top;
    g->w = (int)bm.width;
    g->h = (int)bm.rows;
    g->cov.assign((size_t)g->w * g->h, 0);
    for (int y = 0; y < g->h; ++y) {
        const uint8_t* row = bm.buffer + (ptrdiff_t)y * bm.pitch;
        for (int x = 0; x < g->w; ++x) {
            uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
            g->cov[(size_t)y * g->w + x] = v;
        }
    }
}

const Glyph& FontFace::Get(char32_t cp)
{
    std::lock_guard<std::mutex> lock(FtLock());
    auto it = cache_.find(cp);
    if (it != cache_.end()) return it->second;
    Glyph& g = cache_[cp];
    FT_UInt index = 0;
    int slot = SlotOfLocked(cp, &index);
    Render(slot, index, &g);
    return g;
}

int FontFace::SlotOf(char32_t cp)
{
    std::lock_guard<std::mutex> lock(FtLock());
    FT_UInt index = 0;
    return SlotOfLocked(cp, &index);
}

bool FontFace::Has(int slot, char32_t cp)
{
    std::lock_guard<std::mutex> lock(FtLock());
    FT_Face f = FaceAt(slot);
    return f && FT_Get_Char_Index(f, cp) != 0;
}

hb_font_t* FontFace::HbFont(int slot)
{
    if (hb_[slot]) return hb_[slot];
    FT_Face face = FaceAt(slot);
    if (!face) return nullptr;
    hb_font_t* font = hb_ft_font_create_referenced(face);
    // Advances as the glyphs are rendered: hinted, whole pixels.
    hb_ft_font_set_load_flags(font, FT_LOAD_NO_BITMAP | (aa_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO));
    hb_[slot] = font;
    return font;
}

void FontFace::Shape(int slot, const std::vector<uint32_t>& text, size_t start, size_t length, bool rtl,
                     hb_script_t script, std::vector<ShapedGlyph>* out)
{
    if (length == 0) return;
    std::lock_guard<std::mutex> lock(FtLock());
    hb_font_t* font = HbFont(slot);
    if (!font) return;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, text.data(), (int)text.size(), (unsigned)start, (int)length);
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    hb_buffer_set_language(buffer, hb_language_from_string("und", -1));
    // No kerning and no optional ligatures, as in text without shaping; required forms stay.
    static const hb_feature_t kFeatures[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(font, buffer, kFeatures, sizeof(kFeatures) / sizeof(kFeatures[0]));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t key = (uint64_t(slot) << 32) | info[i].codepoint;
        auto it = indexed_.find(key);
        if (it == indexed_.end()) {
            it = indexed_.emplace(key, Glyph{}).first;
            Render(slot, info[i].codepoint, &it->second);
        }
        ShapedGlyph g;
        g.glyph = &it->second;
        g.cluster = info[i].cluster;
        g.advance = Pixels(pos[i].x_advance);
        g.x_offset = Pixels(pos[i].x_offset);
        g.y_offset = Pixels(pos[i].y_offset);
        out->push_back(g);
    }
    hb_buffer_destroy(buffer);
}

}  // namespace plat::gdi
