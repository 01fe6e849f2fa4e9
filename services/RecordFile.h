// The record files shared by the suite's programs: bare arrays of fixed-size little-endian
// records under \windows\, each with a change counter under the suite's registry key.
#pragma once

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "QorPtrArray.h"

// The suite's registry key (HKEY_CURRENT_USER) that holds the change counters.
#define DORVANE_REG_KEY TEXT("SOFTWARE\\Quillmark\\Dorvane")

// Results of the list operations that take a record.
enum RecordResult : int {
    REC_REFUSED = 0,       // nothing changed; the caller still owns the record
    REC_SAVED = 1,         // the list holds the change and the file was rewritten
    REC_KEPT_UNSAVED = 2,  // the list holds the change (and owns the record) but the file was not rewritten
};

// Results of LoadRecordFile.
enum RecordLoadResult : int {
    RECFILE_MISSING = 0,      // there is no file
    RECFILE_LOADED = 1,       // the file held whole records only (or nothing)
    RECFILE_DAMAGED = 2,      // a partial record at the end; the whole records before it were kept
    RECFILE_READ_FAILED = 3,  // the file is there but could not be opened or read through
};

// Results of SaveRecordFile.
enum RecordSaveResult : int {
    RECFILE_SAVED = 1,
    RECFILE_CREATE_FAILED = 0,  // the temporary file could not be made; the old file is untouched
    RECFILE_WRITE_FAILED = -1,  // a write, flush or the final rename failed; the old file is untouched
};

// Asked once, before any record is read, for room for the count whole records the file holds
// (count * record_size bytes; not asked when there is none); answers null when there is no room.
typedef BYTE* (*RecordRoom)(void* context, size_t count);

// Told after each read of the records it completed: records first to first + count - 1 of the
// room, just written and still in the cache.
typedef void (*RecordsRead)(void* context, size_t first, size_t count);

// Reads the whole records of the file in one pass straight into the room asked for, in file
// order; *loaded (when given) is how many were read. With records_read, the file is read in
// pieces of about 128 KB, each told to records_read as it arrives. The file is never changed: a
// partial record at its end is left for the next save to drop. After RECFILE_READ_FAILED the
// room does not hold the file's whole content.
RecordLoadResult LoadRecordFile(LPCWSTR path, size_t record_size, RecordRoom room, void* context,
                                size_t* loaded = nullptr, RecordsRead records_read = nullptr);

// Writes count records of record_size bytes each into a temporary file in the same folder and
// renames it over path once it is complete, so that the file is at every moment either the old
// or the new one.
RecordSaveResult SaveRecordFile(LPCWSTR path, size_t record_size, const void* const* records, int count);

// Saves every element of a pointer array.
RecordSaveResult SaveRecordArray(LPCWSTR path, size_t record_size, const CQorPtrArray& records);

// Deletes the temporary files of saves of path whose writers no longer run (a save that was
// killed leaves its "<path>.<process id>.tmp" behind). A running writer's file is left alone.
// Loads and saves call it; it needs no call of its own.
void RemoveStaleSaveFiles(LPCWSTR path);

// Reads the counter (a missing value counts as 0) and writes (old + 1) & 0xF.
void BumpChangeCounter(LPCWSTR value_name);

// The records of one load, in one block of memory: a load makes one allocation, not one per
// record, and a reload reads into the memory of the last one when it fits (memory that is
// written again is far cheaper than memory new to the process). A list's records are in its
// block or were made with new T (added after the load); Free tells the two apart, and a record
// of the block goes with the block.
template <class T>
class RecordBlock {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "records are read byte for byte");

    // Room for count records, their bytes not yet set: the block's own memory when it holds
    // count and is not far larger, else new memory with some to spare (the old memory is given
    // back first, so that a load never holds two blocks). Null when memory runs out (the block
    // is then empty).
    T* Make(size_t count)
    {
        if (m_records && count <= m_capacity && count >= m_capacity / 4) {
            m_count = count;
            return m_records.get();
        }
        Reset();
        size_t capacity = count + count / 8;
        m_records.reset(new (std::nothrow) T[capacity]);
        if (!m_records) m_records.reset(new (std::nothrow) T[capacity = count]);
        if (!m_records) return nullptr;
        m_capacity = capacity;
        m_count = count;
        return m_records.get();
    }
    T* Data() const { return m_records.get(); }
    size_t Count() const { return m_count; }
    bool Holds(const T* record) const
    {
        const auto at = reinterpret_cast<uintptr_t>(record), first = reinterpret_cast<uintptr_t>(m_records.get());
        return m_records && at >= first && at < first + m_count * sizeof(T);
    }
    // Frees a record taken out of a list.
    void Free(T* record) const
    {
        if (!Holds(record)) delete record;
    }
    // Gives the memory back.
    void Reset()
    {
        m_records.reset();
        m_count = m_capacity = 0;
    }

private:
    std::unique_ptr<T[]> m_records;
    size_t m_count = 0, m_capacity = 0;
};

// Frees every record of a list and empties the array and the block.
template <class T>
void ClearRecordList(CQorPtrArray& records, RecordBlock<T>& block)
{
    for (int i = 0; i < records.GetCount(); ++i) block.Free(static_cast<T*>(records.GetAt(i)));
    records.RemoveAll();
    block.Reset();
}
// The destruction of a record list: every record, then the array's buffer.
template <class T>
void DestroyRecordList(CQorPtrArray& records, RecordBlock<T>& block)
{
    ClearRecordList<T>(records, block);
    records.Free();
}

// Reloads a list from its file, in two steps. Read: when the file can be opened and its size
// taken, the list's records are freed and the file's whole records are read into the list's
// block (its memory used again where it fits), each passed to fix as soon as its piece of the
// file is read (while it is in the cache: fix may also take from it what the list works out),
// and listed in out in file order. The list keeps its records when the file cannot be opened or
// measured (RECFILE_READ_FAILED, out empty, fix never called); a read that fails part-way (also
// RECFILE_READ_FAILED) leaves the whole records read before it in out. The caller may then
// reorder out, and Finish makes the list hold exactly the records of out.
template <class T>
class RecordReload {
public:
    RecordReload(CQorPtrArray& list, RecordBlock<T>& block) : m_list(list), m_block(block) {}

    template <class Fix>
    RecordLoadResult Read(LPCWSTR path, std::vector<T*>& out, Fix fix)
    {
        out.clear();
        Pass<Fix> pass{this, &out, &fix};
        const RecordLoadResult result =
            LoadRecordFile(path, sizeof(T), &Pass<Fix>::Room, &pass, nullptr, &Pass<Fix>::Arrived);
        if (result == RECFILE_READ_FAILED && !m_taken) return result;
        if (!m_taken) {
            // An empty or missing file: the list empties.
            Take();
            m_block.Reset();
        }
        if (pass.noMemory) m_block.Reset();
        return result;
    }

    // Whether the list's records were freed for the read.
    bool Taken() const { return m_taken; }
    // False when memory for the array runs out: the list is then empty.
    bool Finish(std::vector<T*>& records)
    {
        bool ok = records.empty() || SUCCEEDED(m_list.Reserve(static_cast<int>(records.size())));
        for (size_t taken = 0; ok && taken < records.size(); ++taken) ok = SUCCEEDED(m_list.Add(records[taken]));
        if (!ok) ClearRecordList<T>(m_list, m_block);
        records.clear();
        return ok;
    }

private:
    // One read: where its records go and what each is passed to.
    template <class Fix>
    struct Pass {
        RecordReload* self;
        std::vector<T*>* out;
        Fix* fix;
        bool noMemory = false;

        static BYTE* Room(void* context, size_t count)
        {
            Pass* pass = static_cast<Pass*>(context);
            pass->self->Take();
            T* records = pass->self->m_block.Make(count);
            if (!records) return nullptr;
            try {
                pass->out->reserve(count);
            } catch (const std::bad_alloc&) {
                pass->noMemory = true;
                return nullptr;
            }
            return reinterpret_cast<BYTE*>(records);
        }
        static void Arrived(void* context, size_t first, size_t count)
        {
            Pass* pass = static_cast<Pass*>(context);
            T* records = pass->self->m_block.Data();
            for (size_t i = first; i < first + count; ++i) {
                (*pass->fix)(records[i]);
                pass->out->push_back(records + i);
            }
        }
    };

    // Frees the list's records and empties its array; the block's memory stays for the read.
    void Take()
    {
        m_taken = true;
        for (int i = 0; i < m_list.GetCount(); ++i) {
            T* record = static_cast<T*>(m_list.GetAt(i));
            if (!m_block.Holds(record)) delete record;
        }
        m_list.RemoveAll();
    }

    CQorPtrArray& m_list;
    RecordBlock<T>& m_block;
    bool m_taken = false;
};

// A text of a buffer of texts kept side by side (offset and length in characters), and the
// record it stands for.
struct RecordTextRef {
    uint32_t offset, length, index;
};

// Sorts texts of one buffer into the order of RecordTextCompare, equal texts in the order they
// had. A radix sort, four characters at a time past the prefix a group shares: its time grows
// with the characters it needs to tell the texts apart, not with n log n comparisons.
void SortRecordTexts(const WCHAR* chars, RecordTextRef* texts, size_t count);

// Sorts items by a 32-bit key (key(item)), items of equal keys in the order they had: counting
// passes over the key's bytes, those all items share skipped.
template <class Item, class Key>
void SortRecordsByKey(std::vector<Item>& items, Key key)
{
    const size_t n = items.size();
    if (n < 2) return;
    if (n < 64) {
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return key(a) < key(b); });
        return;
    }
    size_t counts[4][256] = {};
    for (const Item& item : items) {
        const uint32_t k = key(item);
        for (int b = 0; b < 4; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
    }
    std::vector<Item> spare(n);
    Item* from = items.data();
    Item* to = spare.data();
    for (int b = 0; b < 4; ++b) {
        size_t* c = counts[b];
        if (c[(key(from[0]) >> (8 * b)) & 0xFF] == n) continue;  // every item has this byte
        size_t at = 0;
        for (int v = 0; v < 256; ++v) {
            const size_t here = c[v];
            c[v] = at;
            at += here;
        }
        for (size_t i = 0; i < n; ++i) to[c[(key(from[i]) >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != items.data()) std::copy(from, from + n, items.data());
}

// Bounded wide-text helpers for the fixed text arrays of the records.
size_t RecordTextLength(const WCHAR* text, size_t capacity);
// Exact, case-sensitive comparison of two texts of at most capacity characters each.
int RecordTextCompare(const WCHAR* a, const WCHAR* b, size_t capacity);
// The same order for texts of known lengths (na and nb characters, no terminator needed), four
// characters at a time: for the sorts of long lists.
inline int RecordTextCompare(const WCHAR* a, size_t na, const WCHAR* b, size_t nb)
{
    static_assert(std::endian::native == std::endian::little, "the first character is the low lane");
    const size_t n = na < nb ? na : nb;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t x, y;
        memcpy(&x, a + i, sizeof(x));
        memcpy(&y, b + i, sizeof(y));
        if (x != y) {
            const size_t lane = static_cast<size_t>(__builtin_ctzll(x ^ y)) / 16;
            return a[i + lane] < b[i + lane] ? -1 : 1;
        }
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}
// Forces a terminator into the last character of a text array (written only when missing: a
// load does not touch the records that need none).
template <size_t N>
inline void TerminateRecordText(WCHAR (&text)[N])
{
    if (text[N - 1]) text[N - 1] = 0;
}
