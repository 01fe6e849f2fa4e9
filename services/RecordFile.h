// The record files shared by the suite's programs: bare arrays of fixed-size little-endian
// records under \windows\, each with a change counter under the suite's registry key.
#pragma once

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The suite's registry key (HKEY_CURRENT_USER) that holds the change counters.
#define DORVANE_REG_KEY TEXT("SOFTWARE\\Quillmark\\Dorvane")

// Results of the list operations that take a record.
enum RecordResult : int {
    REC_REFUSED = 0,       // nothing changed; the caller still owns the record
    REC_SAVED = 1,         // the list holds the change and the file was rewritten
    REC_KEPT_UNSAVED = 2,  // the list holds the change (and owns the record) but the file was not rewritten
};

// Results of ReadRecordFile and of the lists' loads.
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

// Told by ReadRecordFile what it reads. begin: the file is open and holds count whole records
// (told once, before any record); records: the next count records of the file, in the buffer
// given to the read. Either answers false to end the read (RECFILE_READ_FAILED).
struct RecordReader {
    void* context;
    bool (*begin)(void* context, size_t count);
    bool (*records)(void* context, BYTE* data, size_t count);
};

// Reads the whole records of the file in file order through buffer (room for capacity
// records), piece by piece, each piece told to the reader as it arrives (while it is in the
// cache); *loaded (when given) is how many were told. The file is never changed: a partial
// record at its end is left for the next save to drop. After RECFILE_READ_FAILED the records
// told are not the file's whole content; begin was not told when the file could not be opened
// or measured.
RecordLoadResult ReadRecordFile(LPCWSTR path, size_t record_size, BYTE* buffer, size_t capacity,
                                const RecordReader& reader, size_t* loaded = nullptr);

// Writes count records of record_size bytes each into a temporary file in the same folder and
// renames it over path once it is complete, so that the file is at every moment either the old
// or the new one.
RecordSaveResult SaveRecordFile(LPCWSTR path, size_t record_size, const void* const* records, int count);

// The same with each record written by write(context, index, out): record_size bytes into out.
typedef bool (*RecordWriter)(const void* context, int index, BYTE* out);
RecordSaveResult SaveRecordFile(LPCWSTR path, size_t record_size, int count, RecordWriter write, const void* context);

// Deletes the temporary files of saves of path whose writers no longer run (a save that was
// killed leaves its "<path>.<process id>.tmp" behind). A running writer's file is left alone.
// Loads and saves call it; it needs no call of its own.
void RemoveStaleSaveFiles(LPCWSTR path);

// Reads the counter (a missing value counts as 0) and writes (old + 1) & 0xF.
void BumpChangeCounter(LPCWSTR value_name);

// A text of a buffer of texts kept side by side (offset and length in characters), and the
// record it stands for.
struct RecordTextRef {
    uint32_t offset, length, index;
};

// A text anywhere (its first character and length in characters), and the record it stands for.
struct RecordTextAt {
    const WCHAR* text;
    uint32_t length, index;
};

// Sorts texts of one buffer into the order of RecordTextCompare, equal texts in the order they
// had. A radix sort, four characters at a time past the prefix a group shares: its time grows
// with the characters it needs to tell the texts apart, not with n log n comparisons.
void SortRecordTexts(const WCHAR* chars, RecordTextRef* texts, size_t count);
// The same for texts anywhere.
void SortRecordTexts(RecordTextAt* texts, size_t count);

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
