// Small utilities: the resolution test, the diagnostic sink and seconds since 1970.
#pragma once

#include <windows.h>

// Whether the system icon width is above 44 (high-resolution skins and margins).
bool IsHighRes();

// The one sink of the suite's diagnostic texts. Formats like swprintf and hands the text to
// OutputDebugStringW, which is silent unless tracing is switched on. Always answers S_OK.
HRESULT Trace(const WCHAR* format, ...);

// A local SYSTEMTIME to whole seconds since 1970-01-01 00:00 UTC, and back, through the
// zone's current bias. Seconds are 64-bit so that dates after 2038-01-19 keep their value.
// E_INVALIDARG (result untouched) for a null result or a time the platform rejects.
HRESULT SystemTimeToSeconds(SYSTEMTIME local_time, INT64* seconds);
HRESULT SecondsToSystemTime(INT64 seconds, SYSTEMTIME* local_time);
