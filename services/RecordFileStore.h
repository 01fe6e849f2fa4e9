// The records of a list read from its record file, kept packed: each record's texts without the
// zeros that end their arrays (and in one byte a character when every character of the text is
// below 0x100), and the record's other bytes without the zero high bytes of their numbers. A load reads the file
// through a small buffer and keeps only that, so that it touches far less new memory than the
// file's size; a record is made whole, in memory the list keeps for whole records, when a caller
// asks for it by pointer. The bytes a save writes are those the load read.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "RecordFile.h"

// Where a record's text arrays lie: their offsets in bytes and their sizes in characters; and
// whether the text may be kept as the first characters of an earlier record's same text and
// its own rest (for texts that many records begin alike, such as the paths of files in one
// folder). A text kept so is read with TextEquals or in the whole record only.
struct RecordTextField {
    uint32_t offset, chars;
    bool shares = false;
};

// A packed text of a record: its header read. One of a field that shares may begin with the
// first `prefix` characters of the same text of its anchor, a record kept `back` bytes before
// its own in the same block whose text is kept whole; its own characters follow.
struct PackedRecordText {
    const BYTE* chars;
    uint32_t kept, prefix, back;
    bool wide, zero;
};

// A packed text's header as one number (in one byte below 128, or two); the first byte past it.
inline const BYTE* ReadPackedHeader(const BYTE* in, uint32_t* bits)
{
    uint32_t v = in[0];
    if (v & 0x80) {
        *bits = (v & 0x7F) | (uint32_t(in[1]) << 7);
        return in + 2;
    }
    *bits = v;
    return in + 1;
}

// The packing of one kind of record, and the records of one list, without the record's type.
class RecordStoreBase {
public:
    RecordStoreBase(size_t record_size, std::initializer_list<RecordTextField> texts, void (*free_whole)(void*));
    ~RecordStoreBase();
    RecordStoreBase(const RecordStoreBase&) = delete;
    RecordStoreBase& operator=(const RecordStoreBase&) = delete;

    int Count() const { return static_cast<int>(m_slots.size()); }
    // Frees every record, and the memory kept for them.
    void Clear();
    // Moves the record at from to index to (the ones between move up or down by one).
    void Move(int from, int to);
    // Moves the records for which moved(index) holds behind the others, both in the order they
    // had; how many others there are. Throws std::bad_alloc when memory runs out (the order is
    // then as it was).
    template <class Moved>
    int Partition(Moved moved)
    {
        Slot* spare = ScratchFor<Slot>(m_slots.size());
        size_t kept = 0, out = 0;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (moved(static_cast<int>(i)))
                spare[out++] = m_slots[i];
            else
                m_slots[kept++] = m_slots[i];
        }
        std::copy(spare, spare + out, m_slots.begin() + kept);
        return static_cast<int>(kept);
    }
    // Sorts the count records from first on by their text field `field` (by offset order), in
    // the order of RecordTextCompare, records of equal texts in the order they had.
    void SortByText(int first, int count, size_t field);
    // The same by the four bytes at offset (outside the texts), as a signed or unsigned number.
    void SortByDword(int first, int count, size_t offset, bool is_signed);

    // The text of text field `field` (one that does not share) of the record at index, up to
    // its first zero character, without making the record whole. Valid until the list changes.
    // Index in 0..count-1.
    RecordText Text(int index, size_t field) const { return TextOf(m_slots[index], field); }
    // Whether that text (of any text field), cut to capacity characters, is text.
    bool TextEquals(int index, size_t field, std::u16string_view text, size_t capacity) const;
    // The four bytes at offset (outside the texts) of the record at index, little-endian,
    // without making it whole. Index in 0..count-1.
    uint32_t Dword(int index, size_t offset) const { return DwordOf(m_slots[index], offset); }

    // Memory a load works in: room for at least bytes bytes (what was in it is not kept); null
    // when memory runs out. The read's buffer is the first use; the steps of a list's load after
    // the read (sorts, indexes) use it again, as its pages are already in memory.
    BYTE* Scratch(size_t bytes);
    // The same as room for count items; throws std::bad_alloc when memory runs out.
    template <class T>
    T* ScratchFor(size_t count)
    {
        static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        BYTE* room = count > SIZE_MAX / sizeof(T) ? nullptr : Scratch(count * sizeof(T));
        if (!room) throw std::bad_alloc();
        return reinterpret_cast<T*>(room);
    }
    void DropScratch();
    // Drops the scratch when it goes out of scope: held by a list's load while it works.
    struct ScratchHold {
        RecordStoreBase* store;
        ~ScratchHold() { store->DropScratch(); }
    };
    ScratchHold HoldScratch() { return ScratchHold{this}; }

protected:
    // A record: where its packed bytes are in the store's blocks (block << kOffsetBits | offset),
    // or kWhole | the index of its whole record in m_wholes: one made whole in the store's memory
    // for them, or one a caller appended.
    typedef uint32_t Slot;
    static constexpr int kOffsetBits = 18;  // blocks of 256 KB
    static constexpr Slot kWhole = 0x80000000u;
    static bool IsPacked(Slot slot) { return !(slot & kWhole); }
    const BYTE* Packed(Slot slot) const
    {
        return m_blocks[slot >> kOffsetBits].bytes.get() + (slot & ((Slot(1) << kOffsetBits) - 1));
    }
    // The whole record of a slot; null for a packed one.
    void* Whole(Slot slot) const
    {
        return IsPacked(slot) ? nullptr : reinterpret_cast<void*>(m_wholes[slot & ~kWhole] & ~uintptr_t(3));
    }
    // Whether the slot is that of a record a caller appended.
    bool IsAppended(Slot slot) const { return !IsPacked(slot) && (m_wholes[slot & ~kWhole] & 2); }

    // A packed text's header (of a field that does not share): its kept characters, whether
    // they are kept in two bytes each and whether one of them is zero; in one byte (below 128)
    // or two. The characters follow it.
    static const BYTE* ReadHeader(const BYTE* in, uint32_t* kept, bool* wide, bool* zero)
    {
        uint32_t v;
        in = ReadPackedHeader(in, &v);
        *kept = v >> 2;
        *zero = v & 2;
        *wide = v & 1;
        return in;
    }
    RecordText TextOf(Slot slot, size_t field) const
    {
        if (field == 0 && IsPacked(slot) && !m_texts[0].shares) {
            uint32_t kept;
            bool wide, zero;
            const BYTE* chars = ReadHeader(Packed(slot), &kept, &wide, &zero);
            if (!zero) return RecordText{chars, kept, wide};
        }
        return OtherTextOf(slot, field);
    }
    RecordText OtherTextOf(Slot slot, size_t field) const;
    uint32_t DwordOf(Slot slot, size_t offset) const;
    // The record's bytes into out (record_size bytes).
    void CopyOut(Slot slot, BYTE* out) const;
    // Packs a record read from the file and appends it; false when memory runs out.
    bool AppendPacked(const BYTE* record);
    // Appends a whole record the store takes; false when memory runs out (it is then not taken).
    bool AppendWhole(void* record);
    // Room for a record made whole, in the store's memory for them; null when memory runs out.
    BYTE* WholeRoom() const;
    // The index of the whole record at record; -1 when it is none of the store's.
    int IndexOfWhole(const void* record) const;
    // Takes the record at index out of the list; one a caller appended is freed, one made whole
    // in the store's memory stays there until the list is loaded again.
    void RemoveAt(int index);
    // Saves every record.
    RecordSaveResult SaveAll(LPCWSTR path) const;
    // A load: its beginning (the old records go, room for count) and each piece read; false
    // when memory runs out.
    bool BeginLoad(size_t count);
    bool LoadPiece(const BYTE* records, size_t count);

    // Makes the record at index whole in room (the store's memory for whole records, which the
    // record is copied into); false when memory runs out.
    bool MakeWhole(int index, BYTE* room) const;

    size_t m_size;
    std::vector<RecordTextField> m_texts;  // by offset
    void (*m_freeWhole)(void*);
    mutable std::vector<Slot> m_slots;
    // The addresses of the whole records, with bit 1 set for those a caller appended (freed with
    // m_freeWhole); 0 for one taken out of the list.
    mutable std::vector<uintptr_t> m_wholes;

private:
    struct Block {
        std::unique_ptr<BYTE[]> bytes;
        size_t size;
    };
    // The bytes of a record outside its texts, in record order, in pieces of four bytes (two at
    // the end of a span of a size that four does not divide).
    struct Piece {
        uint32_t offset, size;
    };
    BYTE* PackRoom();
    // Packs the text of field `field` (one that shares) of the record being packed (at
    // m_packAt) into out: as the first characters of its anchor's and its own rest where they
    // share enough, else whole (and it is the anchor of the records after it). The end of it.
    BYTE* PackSharedText(size_t field, const BYTE* record, BYTE* out);
    // Takes every record out, freeing those callers appended; the memory of the others is kept
    // for the records of the next load.
    void Forget();
    // The first byte past the texts of a packed record: the lengths of its pieces.
    const BYTE* PastTexts(const BYTE* packed) const;

    std::vector<Piece> m_pieces;
    size_t m_lengthBytes = 0;  // four bits for each piece: how many of its low bytes are kept
    size_t m_mostPacked = 0;   // with room for an eight-byte store past the last piece
    // The packed records, one after another, in blocks filled in turn: m_block is the one being
    // filled.
    std::vector<Block> m_blocks;
    size_t m_block = 0;
    BYTE *m_packAt = nullptr, *m_packEnd = nullptr;  // where the next record goes, the end of the room
    // For each text field that shares: the last record of the block being filled whose text was
    // kept whole (null for none), and that text's characters.
    struct Anchor {
        const BYTE* record = nullptr;
        std::vector<WCHAR> chars;
    };
    std::vector<Anchor> m_anchors;
    // The records made whole, in chunks of m_wholePerChunk records filled in turn.
    mutable std::vector<std::unique_ptr<BYTE[]>> m_wholeChunks;
    mutable size_t m_wholeChunk = 0, m_wholeUsed = 0;
    size_t m_wholePerChunk;
    std::unique_ptr<BYTE[]> m_scratch;
    size_t m_scratchSize = 0;
};

template <class T>
class RecordStore : public RecordStoreBase {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "records are read byte for byte");
    static_assert(alignof(T) >= 4 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "a whole record's address is a multiple of four, in memory new gives");

    explicit RecordStore(std::initializer_list<RecordTextField> texts)
        : RecordStoreBase(sizeof(T), texts, [](void* record) { delete static_cast<T*>(record); })
    {
    }
    ~RecordStore() { Clear(); }

    // The record at index, whole (made whole on the first ask; it stays where it is until it is
    // removed or the list is loaded again); null outside 0..count-1 or when memory runs out.
    T* At(int index) const
    {
        if (index < 0 || index >= Count()) return nullptr;
        if (IsPacked(m_slots[index]) && !MakeWhole(index, WholeRoom())) return nullptr;
        return static_cast<T*>(Whole(m_slots[index]));
    }
    // The record at index as it is, without making it whole: the whole record, or a copy in
    // scratch. Index in 0..count-1.
    const T& Peek(int index, T& scratch) const
    {
        const Slot slot = m_slots[index];
        if (!IsPacked(slot)) return *static_cast<const T*>(Whole(slot));
        CopyOut(slot, reinterpret_cast<BYTE*>(&scratch));
        return scratch;
    }
    // Calls visit(record, index) for every record in list order, none made whole.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        T scratch;
        for (int i = 0; i < Count(); ++i) visit(Peek(i, scratch), i);
    }
    // Takes a record made with new T at the end; false when memory runs out (it is then the
    // caller's still).
    bool Append(T* record) { return record && AppendWhole(record); }
    int IndexOf(const T* record) const { return IndexOfWhole(record); }
    // Takes the record out of the list and frees it; false when it is not there.
    bool Remove(const T* record)
    {
        const int index = IndexOf(record);
        if (index < 0) return false;
        RemoveAt(index);
        return true;
    }

    // Reads the file: the old records go once the file is open and measured (else they stay,
    // with RECFILE_READ_FAILED), begin(count) is told how many whole records it holds, and the
    // records come in file order, each passed to fix(record, index) in the read buffer before
    // it is packed (fix may change it; the list keeps it as fix leaves it). When memory runs out
    // (here, in begin or in fix: std::bad_alloc) the list is empty and the result is
    // RECFILE_READ_FAILED. The read's buffer is the store's scratch.
    template <class Begin, class Fix>
    RecordLoadResult Load(LPCWSTR path, Begin begin, Fix fix)
    {
        // Records are read in pieces of about 64 KB, which stay in the cache while they are
        // worked through.
        const size_t capacity = sizeof(T) >= 64 * 1024 ? 1 : 64 * 1024 / sizeof(T);
        T* buffer = reinterpret_cast<T*>(Scratch(capacity * sizeof(T)));
        if (!buffer) return RECFILE_READ_FAILED;
        struct Pass {
            RecordStore* self;
            Begin* begin;
            Fix* fix;
            bool begun = false, failed = false;
        } pass{this, &begin, &fix};
        RecordReader reader{&pass,
                            [](void* context, size_t count) {
                                Pass* p = static_cast<Pass*>(context);
                                p->begun = true;
                                p->failed = !p->self->BeginLoad(count);
                                try {
                                    if (!p->failed) (*p->begin)(count);
                                } catch (const std::bad_alloc&) {
                                    p->failed = true;
                                }
                                return !p->failed;
                            },
                            [](void* context, BYTE* data, size_t count) {
                                Pass* p = static_cast<Pass*>(context);
                                T* records = reinterpret_cast<T*>(data);
                                const int first = p->self->Count();
                                try {
                                    for (size_t i = 0; i < count; ++i)
                                        (*p->fix)(records[i], first + static_cast<int>(i));
                                    p->failed = !p->self->LoadPiece(data, count);
                                } catch (const std::bad_alloc&) {
                                    p->failed = true;
                                }
                                return !p->failed;
                            }};
        const RecordLoadResult result =
            ReadRecordFile(path, sizeof(T), reinterpret_cast<BYTE*>(buffer), capacity, reader);
        if (pass.failed) {
            Clear();
            return RECFILE_READ_FAILED;
        }
        if (!pass.begun && result != RECFILE_READ_FAILED) Clear();  // no file: an empty list
        return result;
    }

    // Rewrites the file with every record in list order.
    RecordSaveResult Save(LPCWSTR path) const { return SaveAll(path); }
};
