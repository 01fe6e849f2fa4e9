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
#include <string_view>
#include <type_traits>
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

size_t RecordTextLength(const WCHAR* text, size_t capacity);

// The same for a whole text array of chars characters, every one of which may be read: eight at
// a time.
inline size_t RecordArrayTextLength(const void* array, size_t chars)
{
    typedef uint16_t Chars8 __attribute__((vector_size(16)));
    const BYTE* const text = static_cast<const BYTE*>(array);
    size_t n = 0;
    for (; n + 8 <= chars; n += 8) {
        Chars8 eight;
        memcpy(&eight, text + 2 * n, sizeof(eight));
        const auto zero = eight == 0;
        uint64_t words[2];
        memcpy(words, &zero, sizeof(words));
        if (words[0]) return n + size_t(std::countr_zero(words[0])) / 16;
        if (words[1]) return n + 4 + size_t(std::countr_zero(words[1])) / 16;
    }
    while (n < chars && (text[2 * n] | text[2 * n + 1])) ++n;
    return n;
}

// A text that orders and finds a record: the characters of a text array up to its first zero
// character, one byte each when every one is below 0x100 (narrow), else two, little-endian
// (wide). None of them is zero.
struct RecordText {
    const BYTE* chars;
    uint32_t length;  // in characters
    bool wide;

    // The text of an array of capacity characters.
    static RecordText Of(const WCHAR* text, size_t capacity)
    {
        return RecordText{reinterpret_cast<const BYTE*>(text), static_cast<uint32_t>(RecordTextLength(text, capacity)),
                          true};
    }
    // n bytes (at most eight) as a little-endian number, without a call.
    static uint64_t Bytes(const BYTE* at, size_t n)
    {
        uint64_t x = 0;
        if (n == 8) {
            memcpy(&x, at, 8);
        } else if (n >= 4) {
            uint32_t low, high;
            memcpy(&low, at, 4);
            memcpy(&high, at + n - 4, 4);
            x = low | (uint64_t(high) << (8 * (n - 4)));
        } else if (n) {
            x = at[0] | (uint64_t(at[n / 2]) << (8 * (n / 2))) | (uint64_t(at[n - 1]) << (8 * (n - 1)));
        }
        return x;
    }
    WCHAR operator[](size_t i) const
    {
        if (!wide) return chars[i];
        uint16_t c;
        memcpy(&c, chars + 2 * i, sizeof(c));
        return c;
    }
    // The character at i, 0 past the end.
    WCHAR At(size_t i) const { return i < length ? (*this)[i] : 0; }
    // The characters from depth on that the text has, up to most.
    size_t From(size_t depth, size_t most) const { return depth < length ? std::min<size_t>(most, length - depth) : 0; }
    // The four characters from depth on as one number (those past the text's end zero): comparing
    // two such numbers compares those characters in order, a text that ends first the smaller.
    uint64_t Key(size_t depth) const
    {
        static_assert(std::endian::native == std::endian::little, "the first character is the low lane");
        if (!wide) {
            const uint64_t x = Bytes(chars + depth, From(depth, 4));
            return ((x & 0xFF) << 48) | ((x & 0xFF00) << 24) | (x & 0xFF0000) | (x >> 24);
        }
        const uint64_t x = Bytes(chars + 2 * depth, 2 * From(depth, 4));
        return (x << 48) | ((x & 0xFFFF0000ull) << 16) | ((x >> 16) & 0xFFFF0000ull) | (x >> 48);
    }
    // The same for a narrow text, eight characters from depth on, one byte each.
    uint64_t NarrowKey(size_t depth) const { return __builtin_bswap64(Bytes(chars + depth, From(depth, 8))); }
    // The number of characters from depth on that this text and other (of the same width) share,
    // up to most (which neither text passes), eight bytes at a time.
    size_t Shared(const RecordText& other, size_t depth, size_t most) const
    {
        const size_t unit = wide ? 2 : 1, step = 8 / unit;
        const BYTE* a = chars + unit * depth;
        const BYTE* b = other.chars + unit * depth;
        size_t k = 0;
        for (; k + step <= most; k += step) {
            uint64_t x, y;
            memcpy(&x, a + unit * k, sizeof(x));
            memcpy(&y, b + unit * k, sizeof(y));
            if (x != y) return k + size_t(std::countr_zero(x ^ y)) / (8 * unit);
        }
        while (k < most && (*this)[depth + k] == other[depth + k]) ++k;
        return k;
    }
    // RecordTextCompare's order of the texts from depth on.
    int Compare(const RecordText& other, size_t depth = 0) const
    {
        for (size_t i = depth;; ++i) {
            const WCHAR a = At(i), b = other.At(i);
            if (a != b) return a < b ? -1 : 1;
            if (!a) return 0;
        }
    }
    // Whether the text, cut to capacity characters, is text.
    bool Equals(std::u16string_view text, size_t capacity) const
    {
        const size_t n = std::min<size_t>(length, capacity);
        if (n != text.size()) return false;
        for (size_t i = 0; i < n; ++i)
            if ((*this)[i] != text[i]) return false;
        return true;
    }
};

// A 32-bit hash of a text, for the tables that find records by name.
uint32_t RecordTextHash(std::u16string_view text);

namespace record_sort {

// Groups this small are put in order by insertion.
const size_t kInsertionLimit = 32;

// Sorts n items by their keys (key(item)), equal keys in their order: one counting pass for
// each byte of the keys that differs among them; the bytes below lowest are zero in every key.
// Leaves the items in items. With kKept, each key is worked out once and moves beside its item
// in keys (room for 2n keys); else it is worked out again on each pass.
template <bool kKept, class Item, class Key, class KeyType = decltype(std::declval<Key>()(std::declval<Item>()))>
void SortByKeysIn(Item* items, Item* spare, size_t n, const Key& key, int lowest, KeyType* keys)
{
    static_assert(std::is_unsigned_v<KeyType>);
    constexpr int kBytes = sizeof(KeyType);
    size_t counts[kBytes][256] = {};
    // Items already in order (as a list saved sorted is read) are left as they are.
    bool ordered = true;
    KeyType last = 0;
    for (size_t i = 0; i < n; ++i) {
        const KeyType k = key(items[i]);
        if constexpr (kKept) keys[i] = k;
        ordered = ordered && k >= last;
        last = k;
        // Every byte, in a loop unrolled whole (those below lowest, zero in every key, to no use).
#pragma GCC unroll 8
        for (int b = 0; b < kBytes; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
    }
    if (ordered) return;
    const KeyType first = kKept ? keys[0] : key(items[0]);
    Item *from = items, *to = spare;
    KeyType *keysFrom = keys, *keysTo = kKept ? keys + n : nullptr;
    for (int b = lowest; b < kBytes; ++b) {
        size_t* c = counts[b];
        if (c[(first >> (8 * b)) & 0xFF] == n) continue;  // every key has this byte
        size_t at = 0;
        for (int v = 0; v < 256; ++v) {
            const size_t here = c[v];
            c[v] = at;
            at += here;
        }
        for (size_t i = 0; i < n; ++i) {
            if constexpr (kKept) {
                const size_t place = c[(keysFrom[i] >> (8 * b)) & 0xFF]++;
                to[place] = from[i];
                keysTo[place] = keysFrom[i];
            } else {
                to[c[(key(from[i]) >> (8 * b)) & 0xFF]++] = from[i];
            }
        }
        std::swap(from, to);
        if constexpr (kKept) std::swap(keysFrom, keysTo);
    }
    if (from != items) std::copy(from, from + n, items);
}

template <class Item, class Key>
[[gnu::noinline]] void SortByKeys(Item* items, Item* spare, size_t n, const Key& key, int lowest)
{
    SortByKeysIn<false>(items, spare, n, key, lowest, static_cast<decltype(key(items[0]))*>(nullptr));
}

// SortByKeys for keys dear to work out (a text read from a packed record): each worked out
// once. Without memory for the keys, as SortByKeys.
template <class Item, class Key>
[[gnu::noinline]] void SortByKeptKeys(Item* items, Item* spare, size_t n, const Key& key, int lowest)
{
    typedef decltype(key(items[0])) KeyType;
    constexpr size_t kOnStack = 256;
    KeyType local[2 * kOnStack];
    std::unique_ptr<KeyType[]> held;
    KeyType* keys = local;
    if (n > kOnStack) {
        held.reset(new (std::nothrow) KeyType[2 * n]);
        keys = held.get();
    }
    if (keys)
        SortByKeysIn<true>(items, spare, n, key, lowest, keys);
    else
        SortByKeysIn<false>(items, spare, n, key, lowest, keys);
}

// Sorts n items whose texts share their first depth characters (none of them zero).
template <class Item, class Text>
void SortFrom(Item* items, Item* spare, size_t n, size_t depth, const Text& text)
{
    if (n < 2) return;
    if (n <= kInsertionLimit) {
        for (size_t i = 1; i < n; ++i) {
            const Item item = items[i];
            const RecordText t = text(item);
            size_t j = i;
            for (; j > 0 && t.Compare(text(items[j - 1]), depth) < 0; --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    // Past what all of them share.
    const RecordText first = text(items[0]);
    size_t shared = first.From(depth, SIZE_MAX), longest = shared;
    bool narrow = !first.wide;
    for (size_t i = 1; i < n; ++i) {
        const RecordText other = text(items[i]);
        narrow = narrow && !other.wide;
        const size_t most = other.From(depth, shared);
        longest = std::max<size_t>(longest, other.From(depth, SIZE_MAX));
        if (other.wide == first.wide) {
            shared = first.Shared(other, depth, most);
        } else {
            size_t k = 0;
            while (k < most && other[depth + k] == first[depth + k]) ++k;
            shared = k;
        }
    }
    depth += shared;
    longest -= shared;
    // Texts of one key that go on past its characters are told apart by what follows. Texts of
    // one byte a character are told apart eight characters at a time.
    auto by = [&](auto key, size_t step, uint64_t last) {
        // The characters past the longest text are zero in every key.
        const int lowest = 8 - static_cast<int>((8 / step) * std::min(step, longest));
        SortByKeptKeys(items, spare, n, key, lowest);
        // When every text ends within the key's characters, equal keys are equal texts.
        if (longest <= step) return;
        // Each key worked out once: the one that ends a group is the next group's.
        uint64_t k = key(items[0]);
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            uint64_t next = 0;
            while (j < n && (next = key(items[j])) == k) ++j;
            if (j - i > 1 && (k & last)) SortFrom(items + i, spare + i, j - i, depth + step, text);
            i = j;
            k = next;
        }
    };
    if (narrow)
        by([&](const Item& item) { return text(item).NarrowKey(depth); }, 8, 0xFF);
    else
        by([&](const Item& item) { return text(item).Key(depth); }, 4, 0xFFFF);
}

}  // namespace record_sort

// Sorts count items by their texts (text(item): a RecordText) into the order of
// RecordTextCompare, items of equal texts in the order they had; spare is room for count items.
// A radix sort, four characters at a time past the prefix a group shares: its time grows with
// the characters it needs to tell the texts apart, not with n log n comparisons.
template <class Item, class Text>
void SortByRecordTexts(Item* items, size_t count, Text text, Item* spare)
{
    record_sort::SortFrom(items, spare, count, 0, text);
}

// A text of a buffer of texts kept side by side (offset and length in characters), and the
// record it stands for.
struct RecordTextRef {
    uint32_t offset, length, index;
};
// Sorts texts of one buffer as SortByRecordTexts does.
void SortRecordTexts(const WCHAR* chars, RecordTextRef* texts, size_t count);

// Sorts n items by a 32- or 64-bit key (key(item)), items of equal keys in the order they had:
// counting passes over the key's bytes, those all items share skipped; spare is room for n
// items.
template <class Item, class Key>
void SortRecordsByKey(Item* items, size_t n, Key key, Item* spare)
{
    typedef decltype(key(items[0])) KeyType;
    static_assert(std::is_unsigned_v<KeyType>);
    if (n < 2) return;
    if (n < 64) {
        for (size_t i = 1; i < n; ++i) {
            const Item item = items[i];
            const KeyType k = key(item);
            size_t j = i;
            for (; j > 0 && k < key(items[j - 1]); --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    record_sort::SortByKeys(items, spare, n, key, 0);
}
// The same with spare room of its own.
template <class Item, class Key>
void SortRecordsByKey(std::vector<Item>& items, Key key)
{
    std::vector<Item> spare(items.size() < 64 ? 0 : items.size());
    SortRecordsByKey(items.data(), items.size(), key, spare.data());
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
