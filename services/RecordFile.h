// The record files shared by the suite's programs: bare arrays of fixed-size little-endian
// records under \windows\, each with a change counter under the suite's registry key.
#pragma once

#include <windows.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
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

// Receives one whole record read from a file; answers false when it did not keep it.
typedef bool (*RecordSink)(void* context, const BYTE* bytes);
// Told once, before the first record, how many whole records the file holds.
typedef void (*RecordCountHint)(void* context, size_t count);

// Reads the file record by record and hands every whole record to sink in file order. The file
// is never changed: a partial record at its end is left for the next save to drop. After
// RECFILE_READ_FAILED the records handed out so far are not the file's whole content.
RecordLoadResult LoadRecordFile(LPCWSTR path, size_t record_size, RecordSink sink, void* context,
                                RecordCountHint hint = nullptr);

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

// Frees every record of a list (each made with new T) and empties the array.
template <class T>
void ClearRecordList(CQorPtrArray& records)
{
    for (int i = 0; i < records.GetCount(); ++i) delete static_cast<T*>(records.GetAt(i));
    records.RemoveAll();
}
// The destruction of a record list: every record, then the array's buffer.
template <class T>
void DestroyRecordList(CQorPtrArray& records)
{
    ClearRecordList<T>(records);
    records.Free();
}

// Reads the file into new records of type T (each made with new T and passed to fix), in file
// order. On RECFILE_READ_FAILED, or when memory runs out (also RECFILE_READ_FAILED), out is
// left empty.
template <class T, class Fix>
RecordLoadResult ReadRecords(LPCWSTR path, std::vector<T*>& out, Fix fix)
{
    struct Reader {
        std::vector<T*>* out;
        Fix* fix;
        bool failed = false;
        static void Expect(void* context, size_t count)
        {
            Reader* self = static_cast<Reader*>(context);
            try {
                self->out->reserve(self->out->size() + count);
            } catch (const std::bad_alloc&) {
                self->failed = true;
            }
        }
        static bool Take(void* context, const BYTE* bytes)
        {
            Reader* self = static_cast<Reader*>(context);
            if (self->failed) return false;
            T* record = new (std::nothrow) T;  // every byte comes from the file
            if (record) {
                memcpy(static_cast<void*>(record), bytes, sizeof(T));
                (*self->fix)(*record);
                try {
                    self->out->push_back(record);
                    return true;
                } catch (const std::bad_alloc&) {
                    delete record;
                }
            }
            self->failed = true;
            return false;
        }
    };
    static_assert(std::is_trivially_copyable_v<T>, "records are read byte for byte");
    Reader reader{&out, &fix};
    RecordLoadResult result = LoadRecordFile(path, sizeof(T), &Reader::Take, &reader, &Reader::Expect);
    if (reader.failed) result = RECFILE_READ_FAILED;
    if (result == RECFILE_READ_FAILED) {
        for (T* record : out) delete record;
        out.clear();
    }
    return result;
}

// Makes the list hold exactly the given records, in their order (the list's old records are
// freed). False when memory for the array runs out: the list is then empty and the records are
// freed.
template <class T>
bool ReplaceRecordList(CQorPtrArray& list, std::vector<T*>& records)
{
    ClearRecordList<T>(list);
    bool ok = records.empty() || SUCCEEDED(list.Reserve(static_cast<int>(records.size())));
    size_t taken = 0;
    while (ok && taken < records.size()) {
        ok = SUCCEEDED(list.Add(records[taken]));
        if (ok) ++taken;
    }
    if (!ok) {
        ClearRecordList<T>(list);
        for (size_t i = taken; i < records.size(); ++i) delete records[i];
    }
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
