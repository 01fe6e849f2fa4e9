/*
 * Reads one entry of the phone's call log and gives out its local start and length only if the
 * call was connected and its number has the same digits as the one asked for.
 */
#include "CallTimes.h"

#include <phone.h>
#include <strsafe.h>

#include "BlockList.h"
#include "CallerInfo.h"

namespace {

// The digits of a number, one leading 1 skipped, into out (CALLER_TEXT_CHARS).
void NumberDigits(const WCHAR* number, WCHAR (&out)[CALLER_TEXT_CHARS])
{
    StringCchCopyW(out, CALLER_TEXT_CHARS, number);
    CBlockList::DigitsOnly(out);
    // The shift moves the closing zero as well: 14255550100 becomes 4255550100.
    if (out[0] == u'1')
        for (size_t i = 0; out[i]; ++i) out[i] = out[i + 1];
}

bool SameNumber(const WCHAR* a, const WCHAR* b)
{
    WCHAR x[CALLER_TEXT_CHARS], y[CALLER_TEXT_CHARS];
    NumberDigits(a, x);
    NumberDigits(b, y);
    for (size_t i = 0;; ++i) {
        if (x[i] != y[i]) return false;
        if (!x[i]) return true;
    }
}

ULONGLONG Ticks(const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

bool ReadLoggedCallTimes(const WCHAR* number, SYSTEMTIME* start, DWORD* seconds)
{
    if (!start || !seconds) return false;
    HANDLE log = nullptr;
    if (FAILED(PhoneOpenCallLog(&log))) return false;
    CALLLOGENTRY entry = {};
    entry.cbSize = sizeof(entry);
    const bool read = SUCCEEDED(PhoneGetCallLogEntry(log, &entry));
    PhoneCloseCallLog(log);
    if (!read) return false;

    FILETIME local;
    // The end must not precede the start, or the unsigned subtraction below would wrap to a huge
    // length.
    bool ok = entry.fConnected && SameNumber(entry.pszNumber, number) &&
              Ticks(entry.ftEndTime) >= Ticks(entry.ftStartTime) &&
              FileTimeToLocalFileTime(&entry.ftStartTime, &local) && FileTimeToSystemTime(&local, start);
    // FILETIME counts units of 100 ns: 25,000,000 of them give 2 seconds, the rest is dropped.
    if (ok) *seconds = static_cast<DWORD>((Ticks(entry.ftEndTime) - Ticks(entry.ftStartTime)) / 10000000ull);
    // The entry's texts belong to the caller and are freed whether or not the call matched.
    for (PWSTR text : {entry.pszNumber, entry.pszName, entry.pszNameType, entry.pszNote})
        if (text) LocalFree(text);
    return ok;
}
