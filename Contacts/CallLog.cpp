#include "CallLog.h"

#include <cstring>

namespace {

constexpr WORD kStartTimeProperty = 1;  // the second property of a record: the start time
constexpr WORD kContactProperty = 9;    // the object id of the contact the call was matched to

void CloseDb(CEGUID* guid, HANDLE handle)
{
    if (handle != INVALID_HANDLE_VALUE && handle) CloseHandle(handle);
    if (!CHECK_INVALIDGUID(guid)) {
        CeFlushDBVol(guid);
        CeUnmountDBVol(guid);
    }
}

// Walks the open database from its start to the record whose start time is `start`: S_OK with
// its object id (and the contact it holds, 0 when none), S_FALSE when no record has it, else the
// failed read.
HRESULT FindCallRecord(HANDLE handle, DWORD count, FILETIME start, CEOID* record, LONG* contact);

}  // namespace

HRESULT HResultFromLastError()
{
    const DWORD e = GetLastError();
    if (e == 0) return E_FAIL;  // a failure that left no error code is still a failure
    return HRESULT(e) > 0 ? HRESULT(0x80070000 | (e & 0xFFFF)) : HRESULT(e);
}

// ---- reading ------------------------------------------------------------------------------------

CCallLogReader::CCallLogReader() : m_log(nullptr), m_entry{} {}

CCallLogReader::~CCallLogReader() { Close(); }

HRESULT CCallLogReader::Open()
{
    Close();
    HANDLE log = nullptr;
    const HRESULT hr = PhoneOpenCallLog(&log);
    if (FAILED(hr)) return hr;
    if (!log) return S_FALSE;
    m_log = log;
    return S_OK;
}

void CCallLogReader::ReleaseStrings()
{
    for (PWSTR* s : {&m_entry.pszNumber, &m_entry.pszName, &m_entry.pszNameType, &m_entry.pszNote}) {
        if (*s) LocalFree(*s);
        *s = nullptr;
    }
}

HRESULT CCallLogReader::Next()
{
    ReleaseStrings();
    if (!m_log) return E_HANDLE;
    memset(&m_entry, 0, sizeof m_entry);
    m_entry.cbSize = sizeof m_entry;
    const HRESULT hr = PhoneGetCallLogEntry(m_log, &m_entry);
    if (FAILED(hr)) ReleaseStrings();
    return hr;
}

HRESULT CCallLogReader::Close()
{
    ReleaseStrings();
    if (!m_log) return S_FALSE;
    const HRESULT hr = PhoneCloseCallLog(m_log);
    m_log = nullptr;
    return hr;
}

FILETIME GetNewestCallTime(FILETIME remembered)
{
    CCallLogReader log;
    if (log.Open() != S_OK || FAILED(log.Next())) return remembered;
    return log.Entry().ftStartTime;
}

UINT GetCallLogCount(BOOL* ok)
{
    if (ok) *ok = FALSE;
    HANDLE log = nullptr;
    if (FAILED(PhoneOpenCallLog(&log)) || !log) return 0;
    DWORD index = 0;
    const HRESULT hr = PhoneSeekCallLog(log, CALLLOGSEEK_END, 0, &index);
    PhoneCloseCallLog(log);
    if (FAILED(hr)) {
        // An empty log cannot be seeked: its index is the one before the first record.
        if (index != 0xFFFFFFFF) return 0;
        if (ok) *ok = TRUE;
        return 0;
    }
    if (ok) *ok = TRUE;
    return UINT(index + 1);
}

// ---- deleting -----------------------------------------------------------------------------------

HRESULT OpenCallLogDb(CEGUID* guid, HANDLE* handle, DWORD* count)
{
    if (!guid || !handle || !count) return E_INVALIDARG;
    *count = 0;
    WCHAR volume[] = TEXT("\\pim.vol");
    if (!CeMountDBVolEx(guid, volume, nullptr, OPEN_EXISTING)) {
        CREATE_INVALIDGUID(guid);
        return HResultFromLastError();
    }
    CEOID oid = 0;
    WCHAR name[] = TEXT("clog.db");
    *handle = CeOpenDatabaseInSession(nullptr, guid, &oid, name, nullptr, CEDB_AUTOINCREMENT, nullptr);
    if (*handle == INVALID_HANDLE_VALUE) return E_INVALIDARG;
    CEOIDINFOEX info{};
    info.wVersion = 2;
    if (!CeOidGetInfoEx2(guid, oid, &info)) return HResultFromLastError();
    *count = info.infDatabase.dwNumRecords;
    return S_OK;
}

namespace {

HRESULT FindCallRecord(HANDLE handle, DWORD count, FILETIME start, CEOID* record, LONG* contact)
{
    *record = 0;
    *contact = 0;
    CEOID current = CeSeekDatabaseEx(handle, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
    for (DWORD i = 0; i < count && current; ++i) {
        WORD props = 0;
        LPBYTE buffer = nullptr;
        DWORD size = 0;
        if (!CeReadRecordPropsEx(handle, CEDB_ALLOWREALLOC, &props, nullptr, &buffer, &size, nullptr)) {
            const HRESULT hr = HResultFromLastError();
            if (buffer) LocalFree(buffer);
            return hr;
        }
        const CEPROPVAL* values = reinterpret_cast<const CEPROPVAL*>(buffer);
        const bool match = props > kStartTimeProperty && values &&
                           !(values[kStartTimeProperty].wFlags & CEDB_PROPNOTFOUND) &&
                           values[kStartTimeProperty].val.filetime.dwLowDateTime == start.dwLowDateTime &&
                           values[kStartTimeProperty].val.filetime.dwHighDateTime == start.dwHighDateTime;
        if (match) {
            if (props > kContactProperty && !(values[kContactProperty].wFlags & CEDB_PROPNOTFOUND) &&
                TypeFromPropID(values[kContactProperty].propid) == CEVT_UI4)
                *contact = LONG(values[kContactProperty].val.ulVal);
            LocalFree(buffer);
            *record = current;
            return S_OK;
        }
        LocalFree(buffer);
        // The read moved on: the record now at the position is the next one.
        current = CeSeekDatabaseEx(handle, CEDB_SEEK_CURRENT, 0, 0, nullptr);
    }
    return S_FALSE;
}

}  // namespace

HRESULT DeleteCallLogRecord(FILETIME start)
{
    CEGUID guid;
    CREATE_INVALIDGUID(&guid);
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD count = 0;
    HRESULT hr = OpenCallLogDb(&guid, &handle, &count);
    if (SUCCEEDED(hr)) {
        CEOID record = 0;
        LONG contact = 0;
        hr = FindCallRecord(handle, count, start, &record, &contact);
        if (hr == S_OK && !CeDeleteRecord(handle, record)) hr = HResultFromLastError();
        if (hr == S_FALSE) hr = S_OK;
    }
    CloseDb(&guid, handle);
    return hr;
}

LONG GetCallLogContact(FILETIME start)
{
    CEGUID guid;
    CREATE_INVALIDGUID(&guid);
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD count = 0;
    LONG contact = 0;
    if (SUCCEEDED(OpenCallLogDb(&guid, &handle, &count))) {
        CEOID record = 0;
        if (FindCallRecord(handle, count, start, &record, &contact) != S_OK) contact = 0;
    }
    CloseDb(&guid, handle);
    return contact;
}

HRESULT DeleteAllCallLogRecords()
{
    CEGUID guid;
    CREATE_INVALIDGUID(&guid);
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD count = 0;
    HRESULT hr = OpenCallLogDb(&guid, &handle, &count);
    if (SUCCEEDED(hr) && count) {
        CEOID oid = CeSeekDatabaseEx(handle, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
        for (DWORD i = 0; i < count && oid; ++i) {
            if (!CeDeleteRecord(handle, oid)) {
                hr = HResultFromLastError();
                break;
            }
            // The position has moved to the record after the deleted one.
            oid = CeSeekDatabaseEx(handle, CEDB_SEEK_CURRENT, 0, 0, nullptr);
        }
        // Past the last record is the end; any other failed seek leaves records behind.
        if (SUCCEEDED(hr) && !oid && GetLastError() != ERROR_NO_MORE_ITEMS) hr = HResultFromLastError();
    }
    CloseDb(&guid, handle);
    return hr;
}
