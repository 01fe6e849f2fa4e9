// The record files shared by the suite's programs: bare arrays of fixed-size little-endian
// records under \windows\, each with a change counter under the suite's registry key.
#pragma once

#include <windows.h>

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

// Reads the whole records of the file in one pass straight into the room asked for, in file
// order; *loaded (when given) is how many were read. The file is never changed: a partial record
// at its end is left for the next save to drop. After RECFILE_READ_FAILED the room does not hold
// the file's whole content.
RecordLoadResult LoadRecordFile(LPCWSTR path, size_t record_size, RecordRoom room, void* context,
                                size_t* loaded = nullptr);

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
// record. A list's records are in its block or were made with new T (added after the load);
// Free tells the two apart, and a record of the block goes with the block.
template <class T>
class RecordBlock {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "records are read byte for byte");

    // Room for count records, their bytes not yet set; null when memory runs out (the block is
    // then empty).
    T* Make(size_t count)
    {
        m_records.reset(new (std::nothrow) T[count]);
        m_count = m_records ? count : 0;
        return m_records.get();
    }
    T* Data() const { return m_records.get(); }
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
    void Swap(RecordBlock& other)
    {
        m_records.swap(other.m_records);
        std::swap(m_count, other.m_count);
    }
    void Reset()
    {
        m_records.reset();
        m_count = 0;
    }

private:
    std::unique_ptr<T[]> m_records;
    size_t m_count = 0;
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

// Reads the file into a new block (each record passed to fix) and out (the records, in file
// order). On RECFILE_READ_FAILED, or when memory runs out (also RECFILE_READ_FAILED), block and
// out are left empty.
template <class T, class Fix>
RecordLoadResult ReadRecords(LPCWSTR path, RecordBlock<T>& block, std::vector<T*>& out, Fix fix)
{
    struct Reader {
        RecordBlock<T>* block;
        std::vector<T*>* out;
        static BYTE* Room(void* context, size_t count)
        {
            Reader* self = static_cast<Reader*>(context);
            try {
                self->out->reserve(count);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            return reinterpret_cast<BYTE*>(self->block->Make(count));
        }
    };
    block.Reset();
    out.clear();
    Reader reader{&block, &out};
    size_t loaded = 0;
    RecordLoadResult result = LoadRecordFile(path, sizeof(T), &Reader::Room, &reader, &loaded);
    if (result == RECFILE_READ_FAILED) {
        block.Reset();
        return result;
    }
    T* records = block.Data();
    for (size_t i = 0; i < loaded; ++i) {
        fix(records[i]);
        out.push_back(records + i);  // within the reserved room
    }
    return result;
}

// Makes the list hold exactly the given records of the loaded block, in their order (the list's
// old records and block are freed, the loaded block becomes the list's). False when memory for
// the array runs out: the list is then empty and the records are freed.
template <class T>
bool ReplaceRecordList(CQorPtrArray& list, RecordBlock<T>& block, std::vector<T*>& records, RecordBlock<T>& loaded)
{
    ClearRecordList<T>(list, block);
    block.Swap(loaded);
    bool ok = records.empty() || SUCCEEDED(list.Reserve(static_cast<int>(records.size())));
    for (size_t taken = 0; ok && taken < records.size(); ++taken) ok = SUCCEEDED(list.Add(records[taken]));
    if (!ok) ClearRecordList<T>(list, block);
    records.clear();
    return ok;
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
// Forces a terminator into the last character of a text array.
template <size_t N>
inline void TerminateRecordText(WCHAR (&text)[N])
{
    text[N - 1] = 0;
}
