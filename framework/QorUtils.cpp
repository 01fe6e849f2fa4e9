#include "QorUtils.h"

namespace {

constexpr INT64 kTicksTo1970 = 116444736000000000LL;
constexpr INT64 kTicksPerSecond = 10000000;

INT64 FileTimeValue(const FILETIME& ft) { return INT64((UINT64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime); }

}  // namespace

bool IsHighRes() { return GetSystemMetrics(SM_CXICON) > 44; }

HRESULT Trace(const WCHAR* format, ...)
{
    // Nobody reads the text: it is not made.
    if (!format || !IsDebuggerPresent()) return S_OK;
    WCHAR text[1024];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, ARRAYSIZE(text), format, args);  // a long text is cut, never overrun
    va_end(args);
    OutputDebugStringW(text);
    return S_OK;
}

HRESULT SystemTimeToSeconds(SYSTEMTIME local_time, INT64* seconds)
{
    FILETIME local, utc;
    if (!seconds || !SystemTimeToFileTime(&local_time, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return E_INVALIDARG;
    INT64 ticks = FileTimeValue(utc) - kTicksTo1970;
    // Whole seconds, truncated towards zero.
    *seconds = ticks / kTicksPerSecond;
    return S_OK;
}

HRESULT SecondsToSystemTime(INT64 seconds, SYSTEMTIME* local_time)
{
    // FILETIME holds 1601 to 30827; outside that the platform has no time to give.
    const INT64 min_seconds = -kTicksTo1970 / kTicksPerSecond;
    const INT64 max_seconds = (INT64(0x7FFFFFFFFFFFFFFF) - kTicksTo1970) / kTicksPerSecond;
    if (!local_time || seconds < min_seconds || seconds > max_seconds) return E_INVALIDARG;
    INT64 ticks = seconds * kTicksPerSecond + kTicksTo1970;
    FILETIME utc, local;
    utc.dwLowDateTime = DWORD(UINT64(ticks));
    utc.dwHighDateTime = DWORD(UINT64(ticks) >> 32);
    SYSTEMTIME out;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &out)) return E_INVALIDARG;
    *local_time = out;
    return S_OK;
}
