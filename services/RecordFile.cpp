#include "RecordFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "QorRegistry.h"

namespace {

// Records are written through a buffer of about this many bytes.
const size_t kChunkBytes = 64 * 1024;
// The most that one read asks for.
const size_t kReadBytes = 16 * 1024 * 1024;
// What one read asks for when each piece is told as it arrives: small enough to stay in the
// cache until it is worked through.
const size_t kPieceBytes = 128 * 1024;

size_t RecordsPerChunk(size_t record_size)
{
    size_t n = kChunkBytes / record_size;
    return n ? n : 1;
}

const WCHAR kTempSuffix[] = u".tmp";

// Appends text to out (of capacity characters, len used): false when it does not fit.
bool Append(WCHAR* out, size_t capacity, size_t& len, const WCHAR* text)
{
    for (; *text; ++text) {
        if (len + 1 >= capacity) return false;
        out[len++] = *text;
    }
    out[len] = 0;
    return true;
}

// The temporary file of a save: the target's path with ".<process id>.tmp" appended, so that
// two programs saving the same list at once never write into one file.
bool MakeTempPath(LPCWSTR path, WCHAR* out, size_t capacity)
{
    WCHAR digits[12];
    size_t d = sizeof(digits) / sizeof(digits[0]) - 1;
    digits[d] = 0;
    DWORD pid = GetCurrentProcessId();
    do {
        digits[--d] = static_cast<WCHAR>(u'0' + pid % 10);
        pid /= 10;
    } while (pid && d > 0);
    size_t len = 0;
    out[0] = 0;
    return Append(out, capacity, len, path) && Append(out, capacity, len, u".") &&
           Append(out, capacity, len, digits + d) && Append(out, capacity, len, kTempSuffix);
}

// The writer's process id in the name of a temporary file of a save of the file `base`
// ("<base>.<id>.tmp"); false for any other name.
bool TempWriter(const WCHAR* name, const WCHAR* base, DWORD* pid)
{
    size_t i = 0;
    for (; base[i]; ++i) {
        WCHAR a = name[i], b = base[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<WCHAR>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z') b = static_cast<WCHAR>(b - u'A' + u'a');
        if (a != b) return false;
    }
    if (name[i++] != u'.') return false;
    ULONGLONG value = 0;
    size_t digits = 0;
    for (; name[i] >= u'0' && name[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + static_cast<ULONGLONG>(name[i] - u'0');
        if (value > 0xFFFFFFFFull) return false;
    }
    if (digits == 0) return false;
    for (size_t k = 0; kTempSuffix[k]; ++k, ++i) {
        WCHAR c = name[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
        if (c != kTempSuffix[k]) return false;
    }
    if (name[i]) return false;
    *pid = static_cast<DWORD>(value);
    return true;
}

bool ProcessRuns(DWORD pid)
{
    HANDLE process = OpenProcess(0, FALSE, pid);
    if (!process) return false;
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

// Puts the complete temporary file in place of the old one in one step: a reader sees the old
// file or the new one, never neither.
bool ReplaceWith(LPCWSTR temp, LPCWSTR path)
{
    if (MoveFileW(temp, path)) return true;  // there was no old file
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    return DeleteAndRenameFile(path, temp) != FALSE;
}

bool WriteAll(HANDLE file, const BYTE* data, size_t size)
{
    while (size) {
        DWORD part = size > kChunkBytes ? static_cast<DWORD>(kChunkBytes) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, part, &written, nullptr) || written != part) return false;
        data += part;
        size -= part;
    }
    return true;
}

// Writes the records handed out by next() into a temporary file and renames it over path.
template <class Next>
RecordSaveResult SaveRecords(LPCWSTR path, size_t record_size, int count, Next next)
{
    if (!path || !record_size || count < 0) return RECFILE_CREATE_FAILED;
    RemoveStaleSaveFiles(path);
    WCHAR temp[MAX_PATH + 32];
    if (!MakeTempPath(path, temp, sizeof(temp) / sizeof(temp[0]))) return RECFILE_CREATE_FAILED;

    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return RECFILE_CREATE_FAILED;

    const size_t per_chunk = RecordsPerChunk(record_size);
    BYTE* chunk = new (std::nothrow) BYTE[per_chunk * record_size];
    bool ok = chunk != nullptr;
    int index = 0;
    while (ok && index < count) {
        size_t filled = 0;
        while (filled < per_chunk && index < count) {
            const void* record = next(index++);
            if (!record) {
                ok = false;
                break;
            }
            memcpy(chunk + filled * record_size, record, record_size);
            ++filled;
        }
        if (ok) ok = WriteAll(file, chunk, filled * record_size);
    }
    delete[] chunk;
    if (ok) ok = FlushFileBuffers(file) != FALSE;
    if (!CloseHandle(file)) ok = false;
    if (ok) ok = ReplaceWith(temp, path);
    if (!ok) {
        DeleteFileW(temp);
        return RECFILE_WRITE_FAILED;
    }
    return RECFILE_SAVED;
}

}  // namespace

RecordLoadResult LoadRecordFile(LPCWSTR path, size_t record_size, RecordRoom room, void* context, size_t* loaded,
                                RecordsRead records_read)
{
    if (loaded) *loaded = 0;
    if (!path || !record_size || !room) return RECFILE_READ_FAILED;
    RemoveStaleSaveFiles(path);
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Only a file that is not there is an empty list; one that cannot be opened is not.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? RECFILE_MISSING : RECFILE_READ_FAILED;
    }

    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        CloseHandle(file);
        return RECFILE_READ_FAILED;
    }
    const ULONGLONG total = (static_cast<ULONGLONG>(high) << 32) | size;
    const ULONGLONG count = total / record_size;
    // An empty file is an empty list (what a save of no records leaves).
    RecordLoadResult result = (total % record_size) ? RECFILE_DAMAGED : RECFILE_LOADED;
    BYTE* out = nullptr;
    if (count) {
        if (count <= SIZE_MAX / record_size) out = room(context, static_cast<size_t>(count));
        if (!out) {
            CloseHandle(file);
            return RECFILE_READ_FAILED;
        }
    }

    // Saves replace the file whole, so an open file keeps its length; one that ends early
    // anyway keeps the whole records read.
    const size_t wanted = static_cast<size_t>(count) * record_size;
    // Pieces of whole records when they are told one by one.
    const size_t piece =
        records_read ? (kPieceBytes > record_size ? kPieceBytes / record_size * record_size : record_size) : kReadBytes;
    size_t have = 0, told = 0;
    while (have < wanted) {
        const size_t part = wanted - have < piece ? wanted - have : piece;
        DWORD got = 0;
        if (!ReadFile(file, out + have, static_cast<DWORD>(part), &got, nullptr)) {
            result = RECFILE_READ_FAILED;
            break;
        }
        if (got == 0) break;
        have += got;
        if (records_read && have / record_size > told) {
            records_read(context, told, have / record_size - told);
            told = have / record_size;
        }
    }
    CloseHandle(file);
    if (result != RECFILE_READ_FAILED && have < wanted && have % record_size) result = RECFILE_DAMAGED;
    if (loaded) *loaded = have / record_size;
    return result;
}

RecordSaveResult SaveRecordFile(LPCWSTR path, size_t record_size, const void* const* records, int count)
{
    if (count > 0 && !records) return RECFILE_CREATE_FAILED;
    return SaveRecords(path, record_size, count, [&](int i) { return records[i]; });
}

RecordSaveResult SaveRecordArray(LPCWSTR path, size_t record_size, const CQorPtrArray& records)
{
    return SaveRecords(path, record_size, records.GetCount(), [&](int i) -> const void* { return records.GetAt(i); });
}

void RemoveStaleSaveFiles(LPCWSTR path)
{
    if (!path) return;
    WCHAR pattern[MAX_PATH + 32];
    size_t len = 0;
    pattern[0] = 0;
    if (!Append(pattern, MAX_PATH, len, path) || !Append(pattern, MAX_PATH + 32, len, u".*") ||
        !Append(pattern, MAX_PATH + 32, len, kTempSuffix))
        return;
    // The folder part (up to its last backslash) and the file's own name.
    size_t folder = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == u'\\') folder = i + 1;
    const WCHAR* base = path + folder;

    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    const DWORD self = GetCurrentProcessId();
    do {
        DWORD writer = 0;
        // This process saves on its user-interface thread only: its own file is not stale, and
        // its next save writes it afresh.
        if (!TempWriter(found.cFileName, base, &writer) || writer == self || ProcessRuns(writer)) continue;
        WCHAR stale[MAX_PATH + 32];
        size_t n = 0;
        stale[0] = 0;
        for (; n < folder && n + 1 < MAX_PATH + 32; ++n) stale[n] = path[n];
        stale[n] = 0;
        if (Append(stale, MAX_PATH + 32, n, found.cFileName)) DeleteFileW(stale);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

void BumpChangeCounter(LPCWSTR value_name)
{
    DWORD value = 0;
    if (QorRegGetDword(DORVANE_REG_KEY, value_name, &value) != S_OK) value = 0;
    QorRegSetDword(DORVANE_REG_KEY, value_name, (value + 1) & 0xF);
}

size_t RecordTextLength(const WCHAR* text, size_t capacity)
{
    if (!text) return 0;
    size_t n = 0;
    while (n < capacity && text[n]) ++n;
    return n;
}

int RecordTextCompare(const WCHAR* a, const WCHAR* b, size_t capacity)
{
    for (size_t i = 0; i < capacity; ++i) {
        WCHAR ca = a[i], cb = b[i];
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
    return 0;
}

namespace {

// Groups this small are put in order by insertion.
const size_t kInsertionLimit = 32;

// The four characters of a text from depth on as one number: comparing two such numbers
// compares those characters in order, a text that ends before them counting as the smaller.
uint64_t TextKey(const WCHAR* text, size_t length, size_t depth)
{
    uint64_t key = 0;
    for (size_t k = depth; k < depth + 4; ++k) key = (key << 16) | (k < length ? text[k] : 0);
    return key;
}

// Sorts n items by their keys, equal keys in their order: one counting pass for each byte of
// the keys that differs among them. Leaves the items and the keys in items and keys.
void SortByKeys(RecordTextRef* items, RecordTextRef* spare_items, uint64_t* keys, uint64_t* spare_keys, size_t n)
{
    size_t counts[8][256] = {};
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) ++counts[b][(keys[i] >> (8 * b)) & 0xFF];
    RecordTextRef *from = items, *to = spare_items;
    uint64_t *from_keys = keys, *to_keys = spare_keys;
    for (int b = 0; b < 8; ++b) {
        size_t* c = counts[b];
        if (c[(from_keys[0] >> (8 * b)) & 0xFF] == n) continue;
        size_t at = 0;
        for (int v = 0; v < 256; ++v) {
            const size_t here = c[v];
            c[v] = at;
            at += here;
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t slot = c[(from_keys[i] >> (8 * b)) & 0xFF]++;
            to[slot] = from[i];
            to_keys[slot] = from_keys[i];
        }
        std::swap(from, to);
        std::swap(from_keys, to_keys);
    }
    if (from != items) {
        memcpy(items, from, n * sizeof(*items));
        memcpy(keys, from_keys, n * sizeof(*keys));
    }
}

// Sorts n texts that share their first depth characters (each is at least that long).
void SortTextsFrom(const WCHAR* chars, RecordTextRef* items, RecordTextRef* spare_items, uint64_t* keys,
                   uint64_t* spare_keys, size_t n, size_t depth)
{
    if (n < 2) return;
    auto compare = [chars, depth](const RecordTextRef& a, const RecordTextRef& b) {
        return RecordTextCompare(chars + a.offset + depth, a.length - depth, chars + b.offset + depth,
                                 b.length - depth);
    };
    if (n <= kInsertionLimit) {
        for (size_t i = 1; i < n; ++i) {
            const RecordTextRef item = items[i];
            size_t j = i;
            for (; j > 0 && compare(item, items[j - 1]) < 0; --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    // Past what all of them share.
    const WCHAR* first = chars + items[0].offset;
    size_t shared = items[0].length - depth;
    for (size_t i = 1; i < n && shared; ++i) {
        const WCHAR* text = chars + items[i].offset;
        const size_t limit = std::min<size_t>(shared, items[i].length - depth);
        size_t k = 0;
        while (k < limit && text[depth + k] == first[depth + k]) ++k;
        shared = k;
    }
    depth += shared;
    for (size_t i = 0; i < n; ++i) keys[i] = TextKey(chars + items[i].offset, items[i].length, depth);
    SortByKeys(items, spare_items, keys, spare_keys, n);
    // Texts of one key that go on past its four characters are told apart by what follows.
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && keys[j] == keys[i]) ++j;
        if (j - i > 1 && (keys[i] & 0xFFFF))
            SortTextsFrom(chars, items + i, spare_items + i, keys + i, spare_keys + i, j - i, depth + 4);
        i = j;
    }
}

}  // namespace

void SortRecordTexts(const WCHAR* chars, RecordTextRef* texts, size_t count)
{
    if (count < 2) return;
    std::vector<RecordTextRef> spare(count <= kInsertionLimit ? 0 : count);
    std::vector<uint64_t> keys(spare.size()), spare_keys(spare.size());
    SortTextsFrom(chars, texts, spare.data(), keys.data(), spare_keys.data(), count, 0);
}
