#include "text_layout.h"

#include <fribidi.h>

#include <algorithm>

namespace plat::gdi {

namespace {

bool NeedsComplexChar(char32_t c)
{
    if (c < 0x0300) return false;
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    if (t & (FRIBIDI_MASK_RTL | FRIBIDI_MASK_ARABIC | FRIBIDI_MASK_EXPLICIT | FRIBIDI_MASK_ISOLATE | FRIBIDI_MASK_NSM))
        return true;
    if (c == 0x200E) return true;  // the left-to-right mark, which is not drawn
    if (fribidi_get_joining_type(c) & (FRIBIDI_MASK_JOINS_RIGHT | FRIBIDI_MASK_JOINS_LEFT)) return true;
    // Scripts whose letters combine and reorder though they run left to right: Indic, Tibetan,
    // Myanmar, Khmer.
    return (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0F00 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
}

// Characters that are not drawn by themselves: they take the face of the character before them.
bool Attaches(FriBidiCharType t)
{
    return t & (FRIBIDI_MASK_NSM | FRIBIDI_MASK_BN | FRIBIDI_MASK_EXPLICIT | FRIBIDI_MASK_ISOLATE);
}

bool IsNeutralScript(hb_script_t s)
{
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Characters of one embedding level, one face and one script, shaped together.
struct Run {
    size_t start, end;
    FriBidiLevel level;
    int slot;
    hb_script_t script;
};

// The glyphs of a complex line, left to right.
std::vector<ShapedGlyph> ShapeLine(FontFace* f, const TextLine& line)
{
    const size_t n = line.chars.size();
    std::vector<ShapedGlyph> glyphs;
    if (n == 0) return glyphs;
    std::vector<uint32_t> cps(n);
    for (size_t i = 0; i < n; ++i) cps[i] = line.chars[i].cp;

    // Levels by the bidirectional algorithm, the line's end reset to the paragraph's level.
    std::vector<FriBidiCharType> types(n);
    fribidi_get_bidi_types(cps.data(), FriBidiStrIndex(n), types.data());
    std::vector<FriBidiBracketType> brackets(n);
    fribidi_get_bracket_types(cps.data(), FriBidiStrIndex(n), types.data(), brackets.data());
    std::vector<FriBidiLevel> levels(n, line.rtl ? 1 : 0);
    FriBidiParType base = line.rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), FriBidiStrIndex(n), &base, levels.data()) ==
            0 ||
        fribidi_reorder_line(0, types.data(), FriBidiStrIndex(n), 0, base, levels.data(), nullptr, nullptr) == 0)
        std::fill(levels.begin(), levels.end(), line.rtl ? 1 : 0);

    // Scripts: neutral characters take the script before them, leading ones the first found.
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(n, HB_SCRIPT_INVALID);
    hb_script_t current = HB_SCRIPT_INVALID, first = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < n; ++i) {
        const hb_script_t s = hb_unicode_script(unicode, cps[i]);
        if (!IsNeutralScript(s)) {
            current = s;
            if (first == HB_SCRIPT_INVALID) first = s;
        }
        scripts[i] = current;
    }
    for (size_t i = 0; i < n && scripts[i] == HB_SCRIPT_INVALID; ++i)
        scripts[i] = first == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : first;

    // Faces: a mark stays with its base when the base's face has it.
    std::vector<int> slots(n);
    for (size_t i = 0; i < n; ++i) {
        const FriBidiCharType t = types[i];
        if (i > 0 && Attaches(t) && (!(t & FRIBIDI_MASK_NSM) || f->Has(slots[i - 1], cps[i])))
            slots[i] = slots[i - 1];
        else
            slots[i] = f->SlotOf(cps[i]);
    }

    std::vector<Run> runs;
    for (size_t i = 0; i < n; ++i) {
        if (!runs.empty() && runs.back().level == levels[i] && runs.back().slot == slots[i] &&
            runs.back().script == scripts[i]) {
            runs.back().end = i + 1;
        } else {
            runs.push_back(Run{i, i + 1, levels[i], slots[i], scripts[i]});
        }
    }
    // Visual order of the runs: from the highest level to the lowest odd one, every sequence of
    // runs at that level or above turns round.
    int top = 0, lowest_odd = 256;
    for (const Run& r : runs) {
        top = std::max(top, int(r.level));
        if (r.level & 1) lowest_odd = std::min(lowest_odd, int(r.level));
    }
    for (int level = top; level >= lowest_odd; --level) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level) ++j;
            std::reverse(runs.begin() + i, runs.begin() + j);
            i = j;
        }
    }
    for (const Run& r : runs) f->Shape(r.slot, cps, r.start, r.end - r.start, r.level & 1, r.script, &glyphs);
    return glyphs;
}

}  // namespace

bool NeedsComplexLayout(const std::vector<Char>& text)
{
    for (const Char& c : text)
        if (NeedsComplexChar(c.cp)) return true;
    return false;
}

bool IsRightToLeft(const std::vector<Char>& text)
{
    int isolates = 0;
    for (const Char& c : text) {
        const FriBidiCharType t = fribidi_get_bidi_type(c.cp);
        if (t == FRIBIDI_TYPE_LRI || t == FRIBIDI_TYPE_RLI || t == FRIBIDI_TYPE_FSI) {
            ++isolates;
        } else if (t == FRIBIDI_TYPE_PDI) {
            if (isolates > 0) --isolates;
        } else if (isolates == 0 && (t & FRIBIDI_MASK_LETTER)) {
            return FRIBIDI_IS_RTL(t);
        }
    }
    return false;
}

TextLine MakeLine(std::vector<Char> chars)
{
    TextLine line;
    line.complex = NeedsComplexLayout(chars);
    line.rtl = line.complex && IsRightToLeft(chars);
    line.chars = std::move(chars);
    return line;
}

LineLayout LayOut(FontFace* f, const TextLine& line, const INT* dx)
{
    LineLayout out;
    const std::vector<Char>& chars = line.chars;
    if (!line.complex) {
        out.glyphs.reserve(chars.size());
        int pen = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            const Glyph& g = f->Get(chars[i].cp);
            const int advance = dx ? dx[i] : g.advance;
            out.glyphs.push_back(PlacedGlyph{{&g, i, advance, 0, 0}, pen, chars[i].underline});
            pen += advance;
        }
        out.width = pen;
        return out;
    }
    std::vector<ShapedGlyph> shaped = ShapeLine(f, line);
    // Explicit advances: a cluster takes the sum of its characters', on its first glyph that
    // advances (its first glyph when none does); its other glyphs keep their offsets only.
    std::vector<int> cluster_advance;
    std::vector<size_t> carrier;
    if (dx) {
        std::vector<bool> starts(chars.size(), false);
        for (const ShapedGlyph& g : shaped) starts[g.cluster] = true;
        cluster_advance.assign(chars.size(), 0);
        size_t owner = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (starts[i]) owner = i;
            cluster_advance[owner] += dx[i];
        }
        carrier.assign(chars.size(), SIZE_MAX);
        for (size_t k = 0; k < shaped.size(); ++k) {
            size_t& c = carrier[shaped[k].cluster];
            if (c == SIZE_MAX || (shaped[c].advance == 0 && shaped[k].advance != 0)) c = k;
        }
    }
    int pen = 0;
    out.glyphs.reserve(shaped.size());
    for (size_t k = 0; k < shaped.size(); ++k) {
        const ShapedGlyph& g = shaped[k];
        PlacedGlyph p{g, pen, chars[g.cluster].underline};
        if (dx) p.advance = carrier[g.cluster] == k ? cluster_advance[g.cluster] : 0;
        out.glyphs.push_back(p);
        pen += p.advance;
    }
    out.width = pen;
    return out;
}

int LineWidth(FontFace* f, const TextLine& line)
{
    int w = 0;
    if (!line.complex) {
        for (const Char& c : line.chars) w += f->Get(c.cp).advance;
        return w;
    }
    for (const ShapedGlyph& g : ShapeLine(f, line)) w += g.advance;
    return w;
}

CharMetrics MeasureChars(FontFace* f, const TextLine& line)
{
    CharMetrics m;
    const size_t n = line.chars.size();
    if (!line.complex) {
        m.advance.reserve(n);
        for (const Char& c : line.chars) m.advance.push_back(f->Get(c.cp).advance);
        m.starts.assign(n, true);
        return m;
    }
    m.advance.assign(n, 0);
    m.starts.assign(n, false);
    for (const ShapedGlyph& g : ShapeLine(f, line)) {
        m.advance[g.cluster] += g.advance;
        m.starts[g.cluster] = true;
    }
    // Characters that shaping removed (hidden controls) belong to the cluster before them; a
    // line's first character always starts one.
    if (n > 0) m.starts[0] = true;
    return m;
}

}  // namespace plat::gdi
