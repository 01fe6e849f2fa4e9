// Dialling a number through the phone.
#pragma once

#include <windows.h>

// Asks the phone to dial `number`: PhoneMakeCall's answer, 0 when the phone took the call. An
// empty number is not dialled (ERROR_INVALID_PARAMETER).
LONG PlaceCall(const WCHAR* number);
