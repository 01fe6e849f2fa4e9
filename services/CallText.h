// How the suite's call pages word a call: the name of a number-type code, a talk time and the
// time a call started.
#pragma once

#include <windows.h>

// "Work", "Mobile"... for the call log's codes ("w", "m"...), compared exactly; "Unknown" for any
// other code or none.
const WCHAR* CallNumberTypeName(const WCHAR* code);
// "mm:ss", or "hh:mm:ss" from an hour on, into out (cut to `chars`).
void FormatCallDuration(DWORD seconds, WCHAR* out, int chars);
// "h:mm AM - mm/dd/yyyy" on a 12-hour clock into out (cut to `chars`).
void FormatCallTime(const SYSTEMTIME& time, WCHAR* out, int chars);
