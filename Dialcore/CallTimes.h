// The times of a call as the phone itself logged them, which hold however late Dialcore learns
// of the call's connection and end.
#pragma once

#include <windows.h>

// The start (local time) and the length in whole seconds of the connected call that the phone
// logged last, when it was a call with number (digits compared, one leading 1 aside). False when
// the newest record of the call log is no such call or the log cannot be read.
bool ReadLoggedCallTimes(const WCHAR* number, SYSTEMTIME* start, DWORD* seconds);
