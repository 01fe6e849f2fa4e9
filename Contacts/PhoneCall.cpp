/*
 * Passes a number to the phone API, turning away null and empty ones first.
 */
#include "PhoneCall.h"

#include <phone.h>

LONG PlaceCall(const WCHAR* number)
{
    if (!number || !number[0]) return ERROR_INVALID_PARAMETER;
    PHONEMAKECALLINFO info = {};
    info.cbSize = sizeof(info);
    info.dwFlags = 0;
    info.pszDestAddress = number;
    return PhoneMakeCall(&info);
}
