#include "RecordFileStore.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// The packed records are kept in blocks of this size (or of one record, when that is larger),
// the records made whole in chunks of about this size.
const size_t kBlockBytes = 256 * 1024;
const size_t kWholeChunkBytes = 32 * 1024;

uint64_t Word(const BYTE* at)
{
    uint64_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

// Whether size bytes are all zero: 32 bytes at a time, with no branch but the loop's.
bool AllZero(const BYTE* bytes, size_t size)
{
    uint64_t a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        a |= Word(bytes + i);
        b |= Word(bytes + i + 8);
        c |= Word(bytes + i + 16);
        d |= Word(bytes + i + 24);
    }
    for (; i + 8 <= size; i += 8) a |= Word(bytes + i);
    for (; i < size; ++i) b |= bytes[i];
    return (a | b | c | d) == 0;
}

// The characters of a text array up to its last one that is not zero: mostly its text, the
// zeros after it passed over as a block.
size_t KeptChars(const BYTE* text, size_t chars)
{
    size_t n = 0;
    while (n < chars && (text[2 * n] | text[2 * n + 1])) ++n;
    if (AllZero(text + 2 * n, 2 * (chars - n))) return n;
    // Characters after the terminator: kept as they are.
    n = chars;
    while (n && !(text[2 * n - 2] | text[2 * n - 1])) --n;
    return n;
}

uint16_t KeptAt(const BYTE* packed)
{
    uint16_t kept;
    memcpy(&kept, packed, sizeof(kept));
    return kept;
}

}  // namespace

RecordStoreBase::RecordStoreBase(size_t record_size, std::initializer_list<RecordTextField> texts,
                                 void (*free_whole)(void*))
    : m_size(record_size), m_texts(texts), m_freeWhole(free_whole),
      m_wholePerChunk(std::max<size_t>(1, kWholeChunkBytes / record_size))
{
    std::sort(m_texts.begin(), m_texts.end(),
              [](const RecordTextField& a, const RecordTextField& b) { return a.offset < b.offset; });
    for ([[maybe_unused]] const RecordTextField& field : m_texts) assert(field.offset % 2 == 0);
}

RecordStoreBase::~RecordStoreBase() = default;

void RecordStoreBase::Clear()
{
    Forget();
    m_slots.shrink_to_fit();
    m_blocks.clear();
    m_wholeChunks.clear();
}

void RecordStoreBase::Forget()
{
    for (const Slot slot : m_slots)
        if (IsAppended(slot)) m_freeWhole(Whole(slot));
    m_slots.clear();
    m_block = m_blockUsed = 0;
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

void RecordStoreBase::Reorder(const std::vector<uint32_t>& order)
{
    const size_t n = m_slots.size();
    if (order.size() != n) return;
    // In place, one cycle of the permutation after the other: slot at takes the one at
    // order[at].
    std::vector<bool> placed(n, false);
    for (size_t start = 0; start < n; ++start) {
        if (placed[start]) continue;
        const Slot first = m_slots[start];
        size_t at = start;
        for (;;) {
            placed[at] = true;
            const size_t from = order[at];
            if (from == start) {
                m_slots[at] = first;
                break;
            }
            m_slots[at] = m_slots[from];
            at = from;
        }
    }
}

const WCHAR* RecordStoreBase::KeptText(int index, size_t field, size_t* chars) const
{
    const Slot slot = m_slots[index];
    if (!IsPacked(slot)) {
        const BYTE* text = static_cast<const BYTE*>(Whole(slot)) + m_texts[field].offset;
        *chars = KeptChars(text, m_texts[field].chars);
        return reinterpret_cast<const WCHAR*>(text);
    }
    const BYTE* in = Packed(slot);
    size_t at = 0;
    for (size_t f = 0;; ++f) {
        in += m_texts[f].offset - at;
        const size_t kept = KeptAt(in);
        if (f == field) {
            *chars = kept;
            return reinterpret_cast<const WCHAR*>(in + sizeof(uint16_t));
        }
        in += sizeof(uint16_t) + 2 * kept;
        at = m_texts[f].offset + 2 * size_t(m_texts[f].chars);
    }
}

void RecordStoreBase::CopyOut(Slot slot, BYTE* out) const
{
    if (!IsPacked(slot)) {
        memcpy(out, Whole(slot), m_size);
        return;
    }
    // The bytes between the texts as they are, each text's kept characters, zeros after them.
    const BYTE* in = Packed(slot);
    size_t at = 0;
    for (const RecordTextField& field : m_texts) {
        memcpy(out + at, in, field.offset - at);
        in += field.offset - at;
        const size_t kept = KeptAt(in);
        in += sizeof(uint16_t);
        memcpy(out + field.offset, in, 2 * kept);
        in += 2 * kept;
        memset(out + field.offset + 2 * kept, 0, 2 * (field.chars - kept));
        at = field.offset + 2 * size_t(field.chars);
    }
    memcpy(out + at, in, m_size - at);
}

BYTE* RecordStoreBase::PackRoom()
{
    const size_t most = m_size + sizeof(uint16_t) * m_texts.size();
    while (m_block < m_blocks.size() && m_blocks[m_block].size - m_blockUsed < most) {
        ++m_block;
        m_blockUsed = 0;
    }
    if (m_block == m_blocks.size()) {
        const size_t size = std::max(kBlockBytes, most);
        std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size]);
        if (!bytes) return nullptr;
        try {
            m_blocks.push_back({std::move(bytes), size});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return m_blocks[m_block].bytes.get() + m_blockUsed;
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
    BYTE* room = PackRoom();
    if (!room) return false;
    BYTE* out = room;
    size_t at = 0;
    for (const RecordTextField& field : m_texts) {
        memcpy(out, record + at, field.offset - at);
        out += field.offset - at;
        const uint16_t kept = static_cast<uint16_t>(KeptChars(record + field.offset, field.chars));
        memcpy(out, &kept, sizeof(kept));
        out += sizeof(kept);
        memcpy(out, record + field.offset, 2 * size_t(kept));
        out += 2 * size_t(kept);
        at = field.offset + 2 * size_t(field.chars);
    }
    memcpy(out, record + at, m_size - at);
    out += m_size - at;
    // Room for every record of the file was made when the load began; the spans between the
    // texts are of even sizes, so the next record starts at an even address too.
    m_slots.push_back(reinterpret_cast<Slot>(room) | 1);
    m_blockUsed += static_cast<size_t>(out - room);
    return true;
}

bool RecordStoreBase::AppendWhole(void* record)
{
    try {
        m_slots.push_back(reinterpret_cast<Slot>(record) | 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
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
