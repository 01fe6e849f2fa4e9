// "GeneralOptions": the DWORD under the suite's key whose bits switch Dialcore's screens and its
// ringtone handling. Dialrules writes it, Dialcore reads it; both read a missing value alike.
#pragma once

#include <windows.h>

#define GENERAL_OPTIONS_VALUE TEXT("GeneralOptions")
#define GO_SHOW_INCOMING_SCREEN 1
#define GO_SHOW_POSTCALL_SCREEN 2
#define GO_SHOW_CHEEK_GUARD 4
#define GO_RINGTONE_HANDLING 8
// What a missing (or unreadable) value means: every option on.
#define GO_DEFAULT (GO_SHOW_INCOMING_SCREEN | GO_SHOW_POSTCALL_SCREEN | GO_SHOW_CHEEK_GUARD | GO_RINGTONE_HANDLING)

// The stored value, or GO_DEFAULT when there is none that reads as four bytes.
DWORD ReadGeneralOptions();
// Stores the value: true when it was written.
bool WriteGeneralOptions(DWORD options);
