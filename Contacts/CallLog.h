// The phone's call log: read through the phone library, newest first, and deleted record by
// record through the database volume that holds it ("clog.db" on "\pim.vol"), which the phone
// library offers no call for.
#pragma once

#include <windows.h>

#include <phone.h>
#include <windbase.h>

// One pass over the call log, newest call first. The log is closed when the reader goes; the
// strings of each record are released when the next one is read or the reader closes.
class CCallLogReader {
public:
    CCallLogReader();
    ~CCallLogReader();
    CCallLogReader(const CCallLogReader&) = delete;
    CCallLogReader& operator=(const CCallLogReader&) = delete;

    // The phone library's error when the log cannot be opened; S_FALSE when it gave no handle.
    HRESULT Open();
    // The next record into Entry(): S_OK, or the failure that ends the log.
    HRESULT Next();
    const CALLLOGENTRY& Entry() const { return m_entry; }
    // PhoneCloseCallLog's answer; S_FALSE when the log was not open.
    HRESULT Close();

private:
    void ReleaseStrings();

    HANDLE m_log;
    CALLLOGENTRY m_entry;
};

// The start time of the newest call, or `remembered` when the log cannot be read or is empty.
FILETIME GetNewestCallTime(FILETIME remembered);
// The number of records; 0 when the log cannot be opened, in which case *ok (when given) is
// FALSE, so that a log that could not be read is not taken for an emptied one.
UINT GetCallLogCount(BOOL* ok = nullptr);

// Mounts the volume and opens the call-log database; the count of its records. The handle and
// the GUID are the caller's to close and unmount even when the answer is a failure.
HRESULT OpenCallLogDb(CEGUID* guid, HANDLE* handle, DWORD* count);
// Deletes the record of the call that started at `start`: 0 when it was deleted and also when no
// record matched, else the failure.
HRESULT DeleteCallLogRecord(FILETIME start);
// The object id of the contact that the call starting at `start` was matched to when it was
// logged; 0 when the record holds none or cannot be read.
LONG GetCallLogContact(FILETIME start);
// Deletes every record: 0 when each was deleted (an empty log included), else the failure of the
// step that stopped the deletion.
HRESULT DeleteAllCallLogRecords();
// The error of the last failed platform call as an HRESULT.
HRESULT HResultFromLastError();
