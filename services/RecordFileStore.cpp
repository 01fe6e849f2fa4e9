#include "RecordFileStore.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The packed records are kept in blocks of this size (a record that could be larger is not
// packed: its list cannot be loaded), the records made whole in chunks of about this size.
const size_t kBlockBytes = 256 * 1024;
const size_t kWholeChunkBytes = 32 * 1024;

uint64_t Word(const BYTE* at)
{
    uint64_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

// Thirty-two bytes as four words, in vector registers where there are some.
typedef uint64_t Lanes __attribute__((vector_size(32)));

// Built for the wider vectors too where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif

// Whether size bytes are all zero: 128 bytes at a time, then the rest in at most three lanes.
WIDE_VECTORS bool AllZero(const BYTE* bytes, size_t size)
{
    if (size < sizeof(Lanes)) {
        uint64_t rest = 0;
        size_t i = 0;
        for (; i + 8 <= size; i += 8) rest |= Word(bytes + i);
        for (; i < size; ++i) rest |= bytes[i];
        return rest == 0;
    }
    Lanes a = {0, 0, 0, 0}, b = a, c = a, d = a, lanes;
    auto with = [&lanes](const BYTE* at) -> const Lanes& {
        memcpy(&lanes, at, sizeof(lanes));
        return lanes;
    };
    size_t i = 0;
    for (; i + 128 <= size; i += 128) {
        a |= with(bytes + i);
        b |= with(bytes + i + 32);
        c |= with(bytes + i + 64);
        d |= with(bytes + i + 96);
    }
    // The rest, under 128 bytes: at most three lanes, the last over some already seen.
    if (size - i > 64) {
        b |= with(bytes + i);
        c |= with(bytes + i + 32);
        i += 64;
    }
    if (size - i > 32) d |= with(bytes + i);
    a |= with(bytes + size - 32);
    const Lanes all = a | b | c | d;
    return (all[0] | all[1] | all[2] | all[3]) == 0;
}

// The characters of a text array up to its last one that is not zero (mostly its text, the zeros
// after it passed over as a block), and its first zero character in *zero (chars when none).
size_t KeptChars(const BYTE* text, size_t chars, size_t* zero)
{
    size_t n = *zero = RecordArrayTextLength(text, chars);
    if (AllZero(text + 2 * n, 2 * (chars - n))) return n;
    // Characters after the terminator: kept as they are.
    n = chars;
    while (n && !(text[2 * n - 2] | text[2 * n - 1])) --n;
    return n;
}

// Copies the low bytes of count characters to out, four at a time; whether every high byte was
// zero (else what out holds is of no use).
bool NarrowCopy(const BYTE* text, size_t count, BYTE* out)
{
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint64_t x = Word(text + 2 * i);
        high |= x;
        uint64_t y = x & 0x00FF00FF00FF00FFull;
        y = (y | (y >> 8)) & 0x0000FFFF0000FFFFull;
        y = (y | (y >> 16)) & 0xFFFFFFFFull;
        const uint32_t four = static_cast<uint32_t>(y);
        memcpy(out + i, &four, sizeof(four));
    }
    for (; i < count; ++i) {
        out[i] = text[2 * i];
        high |= uint64_t(text[2 * i + 1]) << 8;
    }
    return (high & 0xFF00FF00FF00FF00ull) == 0;
}

// A text's header: its kept characters (shifted by two, or by three for a field that shares,
// whose headers have room for the sharing flag), whether they are kept in two bytes each and
// whether one of them is zero; in one byte (below 128) or two.
const int kHeaderShift = 2, kSharingHeaderShift = 3;
const uint32_t kSharesFlag = 4;
// After the characters of a text that shares: how many it takes first from its anchor's (one
// byte), and how many bytes before its record the anchor's begins (two, the low one first).
const size_t kSharingBytes = 3;
const size_t kMostShared = 0xFF, kFarthestAnchor = 0xFFFF;
// A text shares this many characters at least (fewer take less room kept again).
const size_t kLeastShared = 4;

uint16_t Load16(const BYTE* at)
{
    uint16_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

BYTE* WriteHeader(BYTE* out, uint32_t kept, bool wide, bool zero, int shift, uint32_t flags = 0)
{
    const uint32_t v = kept << shift | flags | (zero ? 2 : 0) | (wide ? 1 : 0);
    if (v < 0x80) {
        *out++ = static_cast<BYTE>(v);
    } else {
        *out++ = static_cast<BYTE>(0x80 | (v & 0x7F));
        *out++ = static_cast<BYTE>(v >> 7);
    }
    return out;
}

size_t TextBytes(uint32_t kept, bool wide) { return wide ? 2 * size_t(kept) : kept; }

typedef uint16_t Chars8 __attribute__((vector_size(16)));

// The low bytes of eight characters into out (eight bytes); those of characters above 0xFF are
// of no use.
inline void LowBytes(Chars8 eight, BYTE* out)
{
#if defined(__SSE2__)
    const __m128i low = _mm_packus_epi16(reinterpret_cast<__m128i>(eight), reinterpret_cast<__m128i>(eight));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
#else
    for (int i = 0; i < 8; ++i) out[i] = static_cast<BYTE>(eight[i]);
#endif
}

typedef PackedRecordText PackedText;

// Packs a text array of chars characters into out (room for a header and the array): its
// header (shifted by shift), then its characters up to its last one that is not zero, one byte
// each when every high byte is zero; what it wrote in *t. The end of what it wrote.
[[gnu::always_inline]] inline BYTE* PackText(const BYTE* text, size_t chars, BYTE* out, int shift, PackedText* t)
{
    t->prefix = t->back = 0;
    t->zero = false;
    // The common text first, eight characters at a time: copied narrow on the way (behind a
    // header of one byte) up to its terminator, with nothing but zeros after that.
    Chars8 seen = {};
    for (size_t n = 0; n + 8 <= chars; n += 8) {
        Chars8 eight;
        memcpy(&eight, text + 2 * n, sizeof(eight));
        LowBytes(eight, out + 1 + n);
        seen |= eight;
        const Chars8 zero = eight == 0;
        uint64_t words[2];
        memcpy(words, &zero, sizeof(words));
        if (!(words[0] | words[1])) continue;
        const size_t kept =
            n + (words[0] ? size_t(std::countr_zero(words[0])) / 16 : 4 + size_t(std::countr_zero(words[1])) / 16);
        if (!AllZero(text + 2 * kept, 2 * (chars - kept))) break;
        // The characters after the terminator are zero: seen holds the high bytes of the text's.
        const Chars8 high = seen >> 8;
        uint64_t highs[2];
        memcpy(highs, &high, sizeof(highs));
        const bool wide = highs[0] | highs[1];
        t->kept = static_cast<uint32_t>(kept);
        t->wide = wide;
        if (!wide && kept < (0x80u >> shift)) {
            *out = static_cast<BYTE>(kept << shift);
            t->chars = out + 1;
            return out + 1 + kept;
        }
        // A header of two bytes, or characters of two bytes each.
        if (!wide) memmove(out + 2, out + 1, kept);
        BYTE* const at = WriteHeader(out, static_cast<uint32_t>(kept), wide, false, shift);
        if (wide) memcpy(at, text, 2 * kept);
        t->chars = at;
        return at + TextBytes(static_cast<uint32_t>(kept), wide);
    }
    // Any other: zeros inside it, characters after its terminator, or no terminator.
    size_t zero;
    const uint32_t kept = static_cast<uint32_t>(KeptChars(text, chars, &zero));
    // One byte a character when every high byte is zero: written so on the way, and again in two
    // bytes when one is not.
    const bool wide = !NarrowCopy(text, kept, out + (kept << shift < 0x80 ? 1 : 2));
    out = WriteHeader(out, kept, wide, zero < kept, shift);
    if (wide) memcpy(out, text, 2 * size_t(kept));
    t->chars = out;
    t->kept = kept;
    t->wide = wide;
    t->zero = zero < kept;
    return out + TextBytes(kept, wide);
}

// Reads the packed text at in; the first byte past it.
const BYTE* ReadText(const BYTE* in, bool shares, PackedText* t)
{
    uint32_t v;
    in = ReadPackedHeader(in, &v);
    t->wide = v & 1;
    t->zero = v & 2;
    t->prefix = t->back = 0;
    t->kept = v >> (shares ? kSharingHeaderShift : kHeaderShift);
    t->chars = in;
    in += TextBytes(t->kept, t->wide);
    if (shares && (v & kSharesFlag)) {
        t->prefix = in[0];
        t->back = in[1] | uint32_t(in[2]) << 8;
        in += kSharingBytes;
    }
    return in;
}

// How many of the first most characters of a text array (at text) are those of chars.
size_t CommonChars(const BYTE* text, const WCHAR* chars, size_t most)
{
    size_t k = 0;
    for (; k + 4 <= most; k += 4) {
        uint64_t x, y;
        memcpy(&x, text + 2 * k, sizeof(x));
        memcpy(&y, chars + k, sizeof(y));
        if (x != y) return k + size_t(std::countr_zero(x ^ y)) / 16;
    }
    while (k < most && Load16(text + 2 * k) == chars[k]) ++k;
    return k;
}

// The packed text of field `field` of the packed record at record.
void FieldText(const std::vector<RecordTextField>& texts, const BYTE* record, size_t field, PackedText* t)
{
    for (size_t f = 0; f <= field; ++f) record = ReadText(record, texts[f].shares, t);
}

// A packed text's own characters up to the first zero one.
RecordText OwnText(const PackedText& t)
{
    RecordText text{t.chars, t.kept, t.wide};
    if (t.zero) {
        text.length = 0;
        while (text[text.length]) ++text.length;
    }
    return text;
}

// Writes count characters kept one or two bytes each into a text array at out.
void WriteChars(BYTE* out, const BYTE* chars, size_t count, bool wide)
{
    if (wide) {
        memcpy(out, chars, 2 * count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = chars[i];
        out[2 * i + 1] = 0;
    }
}

uint32_t Load32(const BYTE* at)
{
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// The low bytes of a piece that are kept, by their number.
const uint32_t kLowBytes[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// How many low bytes of piece p are kept.
size_t PieceLength(const BYTE* lengths, size_t p) { return (lengths[p / 2] >> (4 * (p % 2))) & 0xF; }

}  // namespace

RecordStoreBase::RecordStoreBase(size_t record_size, std::initializer_list<RecordTextField> texts,
                                 void (*free_whole)(void*))
    : m_size(record_size), m_texts(texts), m_freeWhole(free_whole),
      m_wholePerChunk(std::max<size_t>(1, kWholeChunkBytes / record_size))
{
    std::sort(m_texts.begin(), m_texts.end(),
              [](const RecordTextField& a, const RecordTextField& b) { return a.offset < b.offset; });
    size_t at = 0;
    m_mostPacked = sizeof(uint64_t);  // a store past the end
    auto pieces = [this](size_t from, size_t to) {
        assert(from % 2 == 0 && to % 2 == 0);
        for (; from < to; from += 4) {
            const size_t size = std::min<size_t>(4, to - from);
            m_pieces.push_back({uint32_t(from), uint32_t(size)});
            m_mostPacked += size;
        }
    };
    for (const RecordTextField& field : m_texts) {
        assert(field.offset >= at && field.offset + 2 * size_t(field.chars) <= record_size);
        assert(field.chars < (field.shares ? 0x1000u : 0x2000u));  // a header of two bytes at most
        pieces(at, field.offset);
        at = field.offset + 2 * size_t(field.chars);
        m_mostPacked += 2 + 2 * size_t(field.chars);
    }
    pieces(at, record_size);
    m_lengthBytes = (m_pieces.size() + 1) / 2;
    m_anchors.resize(m_texts.size());
    for (size_t f = 0; f < m_texts.size(); ++f)
        if (m_texts[f].shares) m_anchors[f].chars.reserve(m_texts[f].chars);
    m_mostPacked += m_lengthBytes;
}

RecordStoreBase::~RecordStoreBase() = default;

void RecordStoreBase::Clear()
{
    Forget();
    m_slots.shrink_to_fit();
    m_blocks.clear();
    m_block = 0;
    m_packAt = m_packEnd = nullptr;
    m_wholeChunks.clear();
}

void RecordStoreBase::Forget()
{
    for (const Slot slot : m_slots)
        if (IsAppended(slot)) m_freeWhole(Whole(slot));
    m_slots.clear();
    m_wholes.clear();
    m_block = 0;
    m_packAt = m_blocks.empty() ? nullptr : m_blocks[0].bytes.get();
    m_packEnd = m_blocks.empty() ? nullptr : m_packAt + m_blocks[0].size;
    for (Anchor& anchor : m_anchors) anchor.record = nullptr;
    m_wholeChunk = m_wholeUsed = 0;
}

void RecordStoreBase::Move(int from, int to)
{
    if (from < 0 || to < 0 || from >= Count() || to >= Count() || from == to) return;
    if (from < to)
        std::rotate(m_slots.begin() + from, m_slots.begin() + from + 1, m_slots.begin() + to + 1);
    else
        std::rotate(m_slots.begin() + to, m_slots.begin() + from, m_slots.begin() + from + 1);
}

void RecordStoreBase::SortByText(int first, int count, size_t field)
{
    if (first < 0 || count < 2 || first + count > Count()) return;
    SortByRecordTexts(
        m_slots.data() + first, size_t(count), [this, field](Slot slot) { return TextOf(slot, field); },
        ScratchFor<Slot>(size_t(count)));
}

void RecordStoreBase::SortByDword(int first, int count, size_t offset, bool is_signed)
{
    if (first < 0 || count < 2 || first + count > Count()) return;
    const uint32_t flip = is_signed ? 0x80000000u : 0;
    Slot* const slots = m_slots.data() + first;
    const size_t n = size_t(count);
    if (2 * n * sizeof(uint64_t) > m_scratchSize) {
        SortRecordsByKey(
            slots, n, [this, offset, flip](Slot slot) { return DwordOf(slot, offset) ^ flip; }, ScratchFor<Slot>(n));
        return;
    }
    // Where the memory at hand holds them: each key read once, kept above its slot, and the pairs
    // sorted by it.
    uint64_t* const pairs = ScratchFor<uint64_t>(2 * n);
    for (size_t i = 0; i < n; ++i) pairs[i] = uint64_t(DwordOf(slots[i], offset) ^ flip) << 32 | slots[i];
    SortRecordsByKey(
        pairs, n, [](uint64_t pair) { return static_cast<uint32_t>(pair >> 32); }, pairs + n);
    for (size_t i = 0; i < n; ++i) slots[i] = static_cast<Slot>(pairs[i]);
}

const BYTE* RecordStoreBase::PastTexts(const BYTE* in) const
{
    PackedText t;
    for (const RecordTextField& field : m_texts) in = ReadText(in, field.shares, &t);
    return in;
}

RecordText RecordStoreBase::OtherTextOf(Slot slot, size_t field) const
{
    if (!IsPacked(slot)) {
        const BYTE* text = static_cast<const BYTE*>(Whole(slot)) + m_texts[field].offset;
        return RecordText{text, static_cast<uint32_t>(RecordArrayTextLength(text, m_texts[field].chars)), true};
    }
    assert(!m_texts[field].shares);
    PackedText t;
    FieldText(m_texts, Packed(slot), field, &t);
    return OwnText(t);
}

bool RecordStoreBase::TextEquals(int index, size_t field, std::u16string_view text, size_t capacity) const
{
    const Slot slot = m_slots[index];
    if (!IsPacked(slot) || !m_texts[field].shares) return TextOf(slot, field).Equals(text, capacity);
    PackedText t;
    FieldText(m_texts, Packed(slot), field, &t);
    const RecordText own = OwnText(t);
    if (!t.prefix) return own.Equals(text, capacity);
    // The anchor's first characters, then its own.
    PackedText anchor;
    FieldText(m_texts, Packed(slot) - t.back, field, &anchor);
    const RecordText first{anchor.chars, t.prefix, anchor.wide};
    const size_t n = std::min<size_t>(size_t(t.prefix) + own.length, capacity);
    if (n != text.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if ((i < t.prefix ? first[i] : own[i - t.prefix]) != text[i]) return false;
    return true;
}

uint32_t RecordStoreBase::DwordOf(Slot slot, size_t offset) const
{
    uint32_t value = 0;
    if (!IsPacked(slot)) {
        memcpy(&value, static_cast<const BYTE*>(Whole(slot)) + offset, sizeof(value));
        return value;
    }
    const BYTE* lengths = PastTexts(Packed(slot));
    const BYTE* in = lengths + m_lengthBytes;
    for (size_t p = 0; p < m_pieces.size(); ++p) {
        const size_t kept = PieceLength(lengths, p);
        if (m_pieces[p].offset == offset) {
            assert(m_pieces[p].size == sizeof(value));
            return Load32(in) & kLowBytes[kept];
        }
        in += kept;
    }
    assert(!"an offset of a piece");
    return value;
}

void RecordStoreBase::CopyOut(Slot slot, BYTE* out) const
{
    if (!IsPacked(slot)) {
        memcpy(out, Whole(slot), m_size);
        return;
    }
    // Each text's kept characters and zeros after them, then the pieces.
    const BYTE* const record = Packed(slot);
    const BYTE* in = record;
    for (size_t f = 0; f < m_texts.size(); ++f) {
        const RecordTextField& field = m_texts[f];
        PackedText t;
        in = ReadText(in, field.shares, &t);
        BYTE* text = out + field.offset;
        if (t.prefix) {
            PackedText anchor;
            FieldText(m_texts, record - t.back, f, &anchor);
            WriteChars(text, anchor.chars, t.prefix, anchor.wide);
        }
        WriteChars(text + 2 * size_t(t.prefix), t.chars, t.kept, t.wide);
        const size_t used = size_t(t.prefix) + t.kept;
        memset(text + 2 * used, 0, 2 * (size_t(field.chars) - used));
    }
    const BYTE* lengths = in;
    in += m_lengthBytes;
    for (size_t p = 0; p < m_pieces.size(); ++p) {
        const size_t kept = PieceLength(lengths, p);
        const uint32_t value = Load32(in) & kLowBytes[kept];
        memcpy(out + m_pieces[p].offset, &value, m_pieces[p].size);
        in += kept;
    }
}

BYTE* RecordStoreBase::PackRoom()
{
    if (size_t(m_packEnd - m_packAt) >= m_mostPacked) return m_packAt;
    // The next block: one kept from the last load, or a new one.
    if (m_packAt) ++m_block;
    if (m_block == m_blocks.size()) {
        // A slot holds a block's number and an offset in it.
        static_assert(kBlockBytes == size_t(1) << kOffsetBits);
        if (m_mostPacked > kBlockBytes || m_blocks.size() >> (31 - kOffsetBits)) return nullptr;
        const size_t size = kBlockBytes;
        std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size]);
        if (!bytes) return nullptr;
        try {
            m_blocks.push_back({std::move(bytes), size});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    m_packAt = m_blocks[m_block].bytes.get();
    m_packEnd = m_packAt + m_blocks[m_block].size;
    // A text shares with one of its own block only.
    for (Anchor& anchor : m_anchors) anchor.record = nullptr;
    return m_packAt;
}

// Inlined into AppendPacked, its only caller, three times a record for some lists.
[[gnu::always_inline]] inline BYTE* RecordStoreBase::PackSharedText(size_t field, const BYTE* record, BYTE* out)
{
    const RecordTextField f = m_texts[field];
    const BYTE* const text = record + f.offset;
    Anchor& anchor = m_anchors[field];
    PackedRecordText t;
    const size_t back = anchor.record ? size_t(m_packAt - anchor.record) : kFarthestAnchor + 1;
    if (back <= kFarthestAnchor) {
        const size_t prefix = CommonChars(text, anchor.chars.data(), std::min(anchor.chars.size(), kMostShared));
        if (prefix >= kLeastShared) {
            // The rest packed as a text of its own, unless it has zeros inside.
            BYTE* const end = PackText(text + 2 * prefix, f.chars - prefix, out, kSharingHeaderShift, &t);
            if (!t.zero) {
                *out |= kSharesFlag;
                end[0] = static_cast<BYTE>(prefix);
                end[1] = static_cast<BYTE>(back);
                end[2] = static_cast<BYTE>(back >> 8);
                return end + kSharingBytes;
            }
        }
    }
    BYTE* const end = PackText(text, f.chars, out, kSharingHeaderShift, &t);
    // Kept whole, it is the anchor of the records after it unless it has zeros inside.
    if (!t.zero) {
        anchor.record = m_packAt;
        anchor.chars.assign(reinterpret_cast<const WCHAR*>(text), reinterpret_cast<const WCHAR*>(text) + t.kept);
    }
    return end;
}

BYTE* RecordStoreBase::WholeRoom() const
{
    if (m_wholeChunk < m_wholeChunks.size() && m_wholeUsed == m_wholePerChunk) {
        ++m_wholeChunk;
        m_wholeUsed = 0;
    }
    if (m_wholeChunk == m_wholeChunks.size()) {
        std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[m_wholePerChunk * m_size]);
        if (!chunk) return nullptr;
        try {
            m_wholeChunks.push_back(std::move(chunk));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return m_wholeChunks[m_wholeChunk].get() + m_size * m_wholeUsed++;
}

bool RecordStoreBase::AppendPacked(const BYTE* record)
{
    BYTE* room = size_t(m_packEnd - m_packAt) >= m_mostPacked ? m_packAt : PackRoom();
    if (!room) return false;
    BYTE* out = room;
    // Taken out first: the stores through out could be to any of the members.
    const RecordTextField* const fields = m_texts.data();
    const size_t field_count = m_texts.size();
    for (size_t f = 0; f < field_count; ++f) {
        const RecordTextField field = fields[f];
        PackedText t;
        out = field.shares ? PackSharedText(f, record, out)
                           : PackText(record + field.offset, field.chars, out, kHeaderShift, &t);
    }
    // The pieces: each as its low bytes up to its highest one that is not zero, their number in
    // four bits. A piece is stored whole and the next one written over the bytes not kept.
    const Piece* const pieces = m_pieces.data();
    const size_t piece_count = m_pieces.size();
    BYTE* lengths = out;
    out += m_lengthBytes;
    uint32_t pair = 0;
    for (size_t p = 0; p < piece_count; ++p) {
        const Piece piece = pieces[p];
        uint32_t value;
        if (piece.size == 4) {
            memcpy(&value, record + piece.offset, 4);
        } else {
            uint16_t half;
            memcpy(&half, record + piece.offset, 2);
            value = half;
        }
        const uint32_t kept = (std::bit_width(value) + 7) / 8;
        memcpy(out, &value, sizeof(value));
        out += kept;
        pair |= kept << (4 * (p % 2));
        if (p % 2) {
            lengths[p / 2] = static_cast<BYTE>(pair);
            pair = 0;
        }
    }
    if (piece_count % 2) lengths[piece_count / 2] = static_cast<BYTE>(pair);
    // Room for every record of the file was made when the load began.
    m_slots.push_back(static_cast<Slot>(m_block << kOffsetBits | size_t(room - m_blocks[m_block].bytes.get())));
    m_packAt = out;
    return true;
}

bool RecordStoreBase::AppendWhole(void* record)
{
    if (m_wholes.size() >= kWhole) return false;
    try {
        // Room in both first, so that a failure changes nothing.
        if (m_slots.size() == m_slots.capacity()) m_slots.reserve(std::max<size_t>(16, 2 * m_slots.size()));
        m_wholes.push_back(reinterpret_cast<uintptr_t>(record) | 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_slots.push_back(kWhole | static_cast<Slot>(m_wholes.size() - 1));
    return true;
}

bool RecordStoreBase::MakeWhole(int index, BYTE* room) const
{
    if (!room || m_wholes.size() >= kWhole) return false;
    try {
        m_wholes.push_back(reinterpret_cast<uintptr_t>(room));
    } catch (const std::bad_alloc&) {
        return false;
    }
    CopyOut(m_slots[index], room);
    m_slots[index] = kWhole | static_cast<Slot>(m_wholes.size() - 1);
    return true;
}

int RecordStoreBase::IndexOfWhole(const void* record) const
{
    if (!record) return -1;
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (Whole(m_slots[i]) == record) return static_cast<int>(i);
    return -1;
}

void RecordStoreBase::RemoveAt(int index)
{
    if (index < 0 || index >= Count()) return;
    const Slot slot = m_slots[index];
    m_slots.erase(m_slots.begin() + index);
    if (IsAppended(slot)) m_freeWhole(Whole(slot));
    if (!IsPacked(slot)) m_wholes[slot & ~kWhole] = 0;
}

RecordSaveResult RecordStoreBase::SaveAll(LPCWSTR path) const
{
    return SaveRecordFile(
        path, m_size, Count(),
        [](const void* context, int index, BYTE* out) {
            const RecordStoreBase* self = static_cast<const RecordStoreBase*>(context);
            self->CopyOut(self->m_slots[index], out);
            return true;
        },
        this);
}

bool RecordStoreBase::BeginLoad(size_t count)
{
    Forget();
    try {
        m_slots.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool RecordStoreBase::LoadPiece(const BYTE* records, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!AppendPacked(records + i * m_size)) return false;
    return true;
}

BYTE* RecordStoreBase::Scratch(size_t bytes)
{
    if (bytes > m_scratchSize || !m_scratch) {
        m_scratch.reset();
        m_scratchSize = 0;
        m_scratch.reset(new (std::nothrow) BYTE[std::max<size_t>(bytes, 1)]);
        if (!m_scratch) return nullptr;
        m_scratchSize = bytes;
    }
    return m_scratch.get();
}

void RecordStoreBase::DropScratch()
{
    m_scratch.reset();
    m_scratchSize = 0;
}
