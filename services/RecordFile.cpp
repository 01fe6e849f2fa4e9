#include "RecordFile.h"

#include <cstring>
#include <new>

#include "QorRegistry.h"

namespace {

// Records are read and written through a buffer of about this many bytes.
const size_t kChunkBytes = 64 * 1024;

size_t RecordsPerChunk(size_t record_size)
{
    size_t n = kChunkBytes / record_size;
    return n ? n : 1;
}

// The temporary file of a save: the target's path with ".<process id>.tmp" appended, so that
// two programs saving the same list at once never write into one file.
bool MakeTempPath(LPCWSTR path, WCHAR* out, size_t capacity)
{
    size_t len = 0;
    while (path[len]) {
        if (len + 1 >= capacity) return false;
        out[len] = path[len];
        ++len;
    }
    WCHAR suffix[24];
    size_t n = 0;
    suffix[n++] = u'.';
    WCHAR digits[12];
    size_t d = 0;
    DWORD pid = GetCurrentProcessId();
    do {
        digits[d++] = static_cast<WCHAR>(u'0' + pid % 10);
        pid /= 10;
    } while (pid && d < 11);
    while (d) suffix[n++] = digits[--d];
    for (const WCHAR* t = u".tmp"; *t; ++t) suffix[n++] = *t;
    if (len + n + 1 > capacity) return false;
    for (size_t i = 0; i < n; ++i) out[len++] = suffix[i];
    out[len] = 0;
    return true;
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
int SaveRecords(LPCWSTR path, size_t record_size, int count, Next next)
{
    if (!path || !record_size || count < 0) return RECFILE_CREATE_FAILED;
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

int LoadRecordFile(LPCWSTR path, size_t record_size, RecordSink sink, void* context)
{
    if (!path || !record_size || !sink) return RECFILE_MISSING;
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return RECFILE_MISSING;

    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        CloseHandle(file);
        return RECFILE_MISSING;
    }
    const ULONGLONG total = (static_cast<ULONGLONG>(high) << 32) | size;

    const size_t per_chunk = RecordsPerChunk(record_size);
    const size_t chunk_bytes = per_chunk * record_size;
    BYTE* chunk = new (std::nothrow) BYTE[chunk_bytes];
    if (!chunk) {
        CloseHandle(file);
        return RECFILE_MISSING;
    }

    // An empty file is an empty list (what a save of no records leaves).
    int result = (total % record_size) ? RECFILE_DAMAGED : RECFILE_LOADED;
    size_t pending = 0;  // bytes of a record not yet complete at the start of chunk
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk + pending, static_cast<DWORD>(chunk_bytes - pending), &got, nullptr)) {
            result = RECFILE_MISSING;
            break;
        }
        if (got == 0) break;
        size_t have = pending + got;
        size_t whole = have / record_size;
        for (size_t i = 0; i < whole; ++i) sink(context, chunk + i * record_size);
        pending = have - whole * record_size;
        if (pending) memmove(chunk, chunk + whole * record_size, pending);
    }
    if (pending && result == RECFILE_LOADED) result = RECFILE_DAMAGED;
    delete[] chunk;
    CloseHandle(file);
    return result;
}

int SaveRecordFile(LPCWSTR path, size_t record_size, const void* const* records, int count)
{
    if (count > 0 && !records) return RECFILE_CREATE_FAILED;
    return SaveRecords(path, record_size, count, [&](int i) { return records[i]; });
}

int SaveRecordArray(LPCWSTR path, size_t record_size, const CQorPtrArray& records)
{
    return SaveRecords(path, record_size, records.GetCount(), [&](int i) -> const void* { return records.GetAt(i); });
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

void RecordTextCopy(WCHAR* destination, const WCHAR* source, size_t capacity)
{
    if (!destination || !capacity) return;
    size_t n = source ? RecordTextLength(source, capacity - 1) : 0;
    for (size_t i = 0; i < n; ++i) destination[i] = source[i];
    for (size_t i = n; i < capacity; ++i) destination[i] = 0;
}
