#include "RecordFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "QorRegistry.h"

namespace {

// Saves write a file in pieces of this size.
const size_t kChunkBytes = 64 * 1024;
// The most that one read asks for.
const size_t kReadBytes = 16 * 1024 * 1024;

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

// Writes the records that write() puts out into a temporary file and renames it over path.
template <class Write>
RecordSaveResult SaveRecords(LPCWSTR path, size_t record_size, int count, Write write)
{
    if (!path || !record_size || count < 0) return RECFILE_CREATE_FAILED;
    RemoveStaleSaveFiles(path);
    WCHAR temp[MAX_PATH + 32];
    if (!MakeTempPath(path, temp, sizeof(temp) / sizeof(temp[0]))) return RECFILE_CREATE_FAILED;

    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return RECFILE_CREATE_FAILED;

    // Written in pieces of kChunkBytes at offsets that are multiples of it (a record may be
    // split between two), which keeps the file in large pages of the cache: the next read of it
    // copies it out in far fewer steps.
    BYTE* chunk = new (std::nothrow) BYTE[kChunkBytes + record_size];
    bool ok = chunk != nullptr;
    int index = 0;
    size_t filled = 0;
    while (ok && index < count) {
        while (ok && filled < kChunkBytes && index < count) {
            ok = write(index++, chunk + filled);
            filled += record_size;
        }
        size_t at = 0;
        for (; ok && filled - at >= kChunkBytes; at += kChunkBytes) ok = WriteAll(file, chunk + at, kChunkBytes);
        if (ok && at) {
            memmove(chunk, chunk + at, filled - at);
            filled -= at;
        }
    }
    if (ok && filled) ok = WriteAll(file, chunk, filled);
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

RecordLoadResult ReadRecordFile(LPCWSTR path, size_t record_size, BYTE* buffer, size_t capacity,
                                const RecordReader& reader, size_t* loaded)
{
    if (loaded) *loaded = 0;
    if (!path || !record_size || !buffer || !capacity || !reader.begin || !reader.records) return RECFILE_READ_FAILED;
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
    if (count > SIZE_MAX / record_size || !reader.begin(reader.context, static_cast<size_t>(count))) {
        CloseHandle(file);
        return RECFILE_READ_FAILED;
    }

    // Saves replace the file whole, so an open file keeps its length; one that ends early
    // anyway keeps the whole records read. A piece is read whole before it is told.
    const size_t piece = std::min<ULONGLONG>(std::min(capacity, kReadBytes / record_size + 1), count) * record_size;
    ULONGLONG left = count * record_size;
    size_t told = 0;
    while (left) {
        const size_t want = left < piece ? static_cast<size_t>(left) : piece;
        size_t have = 0;
        while (have < want) {
            DWORD got = 0;
            if (!ReadFile(file, buffer + have, static_cast<DWORD>(want - have), &got, nullptr)) {
                result = RECFILE_READ_FAILED;
                break;
            }
            if (got == 0) break;
            have += got;
        }
        const size_t whole = have / record_size;
        if (whole && !reader.records(reader.context, buffer, whole)) result = RECFILE_READ_FAILED;
        told += whole;
        left -= have;
        if (result == RECFILE_READ_FAILED || have < want) {
            if (result != RECFILE_READ_FAILED && have % record_size) result = RECFILE_DAMAGED;
            break;
        }
    }
    CloseHandle(file);
    if (loaded) *loaded = told;
    return result;
}

RecordSaveResult SaveRecordFile(LPCWSTR path, size_t record_size, const void* const* records, int count)
{
    if (count > 0 && !records) return RECFILE_CREATE_FAILED;
    return SaveRecords(path, record_size, count, [&](int i, BYTE* out) {
        if (!records[i]) return false;
        memcpy(out, records[i], record_size);
        return true;
    });
}

RecordSaveResult SaveRecordFile(LPCWSTR path, size_t record_size, int count, RecordWriter write, const void* context)
{
    if (count > 0 && !write) return RECFILE_CREATE_FAILED;
    return SaveRecords(path, record_size, count, [&](int i, BYTE* out) { return write(context, i, out); });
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

uint32_t RecordTextHash(std::u16string_view text)
{
    const size_t h = std::hash<std::u16string_view>()(text);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

void SortRecordTexts(const WCHAR* chars, RecordTextRef* texts, size_t count)
{
    std::vector<RecordTextRef> spare(count);
    SortByRecordTexts(
        texts, count,
        [chars](const RecordTextRef& t) {
            return RecordText{reinterpret_cast<const BYTE*>(chars + t.offset), t.length, true};
        },
        spare.data());
}
